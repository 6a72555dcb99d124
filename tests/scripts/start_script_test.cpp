// scripts/start.sh as scripts/run.sh runs it on a machine without a
// display, with the real program: served over VNC on this machine's
// loopback only, behind the password it made and printed, on an X server
// that only this user's cookie opens, under a window manager that puts a
// title bar on every window and closes the frame as a desktop does; the
// X server and the window manager end with the program. Each user gets a
// port of their own, is told which one is taken, and a second copy of the
// same user is sent to the first.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_command.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tv::test::CommandRun;
using tv::test::RunCommand;

const std::string kSource = TALVOR_SOURCE_DIR;
const std::string kProgram = TALVOR_BIN;

// Polls `ready` until it holds; two minutes allow for a loaded machine.
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a user started from one home: scripts/start.sh with the built
// program, no display, its output kept in the home's start.out. Like a
// terminal's job it leads a process group of its own.
class Session {
public:
    explicit Session(fs::path home, std::vector<std::string> env = {})
        : home_(std::move(home)), extra_(std::move(env)) {
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        start();
    }
    ~Session() {
        if (pid_ > 0 && !ended()) stop();
    }

    std::string output() const { return readFile(home_ / "start.out"); }

    // Until it has told how to connect (true) or ended (false).
    bool listening() {
        static const std::regex where(R"(listens on localhost:(\d+) \(display :(\d+)\))");
        static const std::regex shown(R"(Password: (\S{8})\n)");
        waitFor([this] { return output().find("connect again to go on.\n") != std::string::npos || ended(); });
        const std::string out = output();
        std::smatch m;
        if (!std::regex_search(out, m, where)) return false;
        port = std::stoi(m[1]);
        display = std::stoi(m[2]);
        if (std::regex_search(out, m, shown)) password = m[1];
        return true;
    }

    // A command on this session's display, with its cookie.
    CommandRun x(const std::string& command) const {
        return RunCommand("env DISPLAY=:" + std::to_string(display) + " XAUTHORITY='" +
                          (state() / "Xauthority").string() + "' " + command);
    }

    fs::path state() const { return home_ / ".config/talvor/vnc"; }

    bool ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
            pid_ = 0;
        }
        return pid_ <= 0;
    }
    // Its exit code once it ended by itself; -1 when it still runs.
    int exitCode() {
        waitFor([this] { return ended(); });
        return ended() ? code_ : -1;
    }
    void stop() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        exitCode();
    }
    void hangUp() {
        if (pid_ > 0) ::killpg(pid_, SIGHUP);
    }

    int port = 0;
    int display = -1;
    std::string password;

private:
    void start() {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            const std::string name = v.substr(0, v.find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "XAUTHORITY" ||
                name == "HOME" || name == "XDG_CONFIG_HOME" || name == "XDG_RUNTIME_DIR" ||
                name.rfind("TALVOR_", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("HOME=" + home_.string());
        env.push_back("XDG_RUNTIME_DIR=" + (home_ / "run").string());
        for (const std::string& e : extra_) env.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string script = kSource + "/scripts/start.sh";
        const std::string out = (home_ / "start.out").string();
        fs::remove(out);  // an earlier start's words are not this one's
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            // Ended with the test, however that ends: its own clean-up then
            // stops the servers.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::freopen(out.c_str(), "w", stdout);
            dup2(fileno(stdout), 2);
            std::freopen("/dev/null", "r", stdin);
            char* argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.c_str()),
                            const_cast<char*>(kProgram.c_str()), nullptr};
            execve("/bin/bash", argv, envp.data());
            _exit(127);
        }
    }

    fs::path home_;
    std::vector<std::string> extra_;
    pid_t pid_ = 0;
    int code_ = -1;
};

// ---------------------------------------------------------------- network

// An address to connect to, as a socket takes it.
struct Address {
    std::string text;  // as written ("fe80::1%eth0")
    sockaddr_storage sa{};
    socklen_t len = 0;
};

// `text`, a numeric address (an IPv6 one with its interface after "%").
Address addressOf(const std::string& text) {
    Address a;
    a.text = text;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        std::memcpy(&a.sa, found->ai_addr, found->ai_addrlen);
        a.len = found->ai_addrlen;
    }
    if (found != nullptr) freeaddrinfo(found);
    return a;
}

// Every address this machine has other than its loopback ones, IPv4 and
// IPv6, read from its interfaces.
std::vector<Address> addressesBeyondLoopback() {
    std::vector<Address> out;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return out;
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if (family == AF_INET &&
            (ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) >> 24) == 127)
            continue;
        if (family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr))
            continue;
        char host[NI_MAXHOST];
        const socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(i->ifa_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        Address a;
        a.text = host;  // a link-local one with its interface ("fe80::1%eth0")
        std::memcpy(&a.sa, i->ifa_addr, len);
        a.len = len;
        out.push_back(a);
    }
    freeifaddrs(all);
    return out;
}

int connectTo(const Address& address, int port) {
    if (address.len == 0) return -EINVAL;
    sockaddr_storage sa = address.sa;
    if (sa.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in*>(&sa)->sin_port = htons(static_cast<uint16_t>(port));
    const int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    // A server on a loaded machine may take its time; a silent one fails.
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), address.len) != 0) {
        const int e = errno;
        close(fd);
        return -e;
    }
    return fd;
}

int connectTo(const std::string& address, int port) { return connectTo(addressOf(address), port); }

bool readExactly(int fd, void* into, std::size_t n) {
    auto* p = static_cast<uint8_t*>(into);
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool sendAll(int fd, const void* data, std::size_t n) {
    return send(fd, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

uint32_t bigEndian32(const uint8_t* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// The VNC answer to `challenge`: DES with the password (8 bytes, each
// byte's bits in reverse order) as its key.
std::vector<uint8_t> vncResponse(const std::string& password, const uint8_t challenge[16], const fs::path& dir) {
    std::string key;
    for (int i = 0; i < 8; ++i) {
        uint8_t b = i < static_cast<int>(password.size()) ? static_cast<uint8_t>(password[i]) : 0;
        uint8_t r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (b & (1u << bit)) r |= static_cast<uint8_t>(0x80u >> bit);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", r);
        key += hex;
    }
    std::ofstream(dir / "challenge", std::ios::binary).write(reinterpret_cast<const char*>(challenge), 16);
    const CommandRun r =
        RunCommand("openssl enc -des-ecb -nopad -provider legacy -provider default -K " + key + " -in '" +
                   (dir / "challenge").string() + "' -out '" + (dir / "response").string() + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string resp = readFile(dir / "response");
    return {resp.begin(), resp.end()};
}

struct Greeting {
    bool rfb = false;                 // the server spoke RFB 3.8
    std::vector<uint8_t> securities;  // the security types it offered
};

Greeting greet(int fd) {
    Greeting g;
    char version[12];
    if (!readExactly(fd, version, 12)) return g;
    g.rfb = std::string(version, 12) == "RFB 003.008\n";
    if (!sendAll(fd, "RFB 003.008\n", 12)) return g;
    uint8_t n = 0;
    if (!readExactly(fd, &n, 1)) return g;
    g.securities.resize(n);
    if (n > 0 && !readExactly(fd, g.securities.data(), n)) g.securities.clear();
    return g;
}

struct Login {
    std::optional<uint32_t> result;  // 0: admitted
    int width = 0, height = 0;
    std::string name;
};

// One connection to `port` that offers `type` (2: VNC authentication, with
// `password`; nullopt: any 16 bytes), and, admitted, reads the desktop.
Login logIn(int port, uint8_t type, const std::optional<std::string>& password, const fs::path& dir) {
    Login l;
    const int fd = connectTo("127.0.0.1", port);
    EXPECT_GE(fd, 0) << std::strerror(-fd);
    if (fd < 0) return l;
    const Greeting g = greet(fd);
    EXPECT_TRUE(g.rfb);
    uint8_t result[4];
    if (sendAll(fd, &type, 1)) {
        if (type == 2) {
            uint8_t challenge[16];
            if (readExactly(fd, challenge, 16)) {
                std::vector<uint8_t> response(16, 0);
                if (password) response = vncResponse(*password, challenge, dir);
                if (sendAll(fd, response.data(), response.size()) && readExactly(fd, result, 4))
                    l.result = bigEndian32(result);
            }
        } else if (readExactly(fd, result, 4)) {
            l.result = bigEndian32(result);
        }
    }
    if (l.result == 0u) {
        const uint8_t shared = 1;
        uint8_t init[24];
        if (sendAll(fd, &shared, 1) && readExactly(fd, init, 24)) {
            l.width = (init[0] << 8) | init[1];
            l.height = (init[2] << 8) | init[3];
            std::string name(bigEndian32(init + 20), '\0');
            if (readExactly(fd, name.data(), name.size())) l.name = name;
        }
    }
    close(fd);
    return l;
}

// The local addresses listening on `port`.
std::vector<std::string> listeners(int port) {
    const CommandRun r = RunCommand("ss -Htln 'sport = :" + std::to_string(port) + "'");
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string state, recvq, sendq, local;
        if (words >> state >> recvq >> sendq >> local) out.push_back(local);
    }
    return out;
}

// ---------------------------------------------------------------- X

// The visible top-level window called `title`, as "0x..."; empty: none.
std::string windowNamed(const Session& s, const std::string& title) {
    const CommandRun r = s.x("xdotool search --onlyvisible --name '^" + title + "$'");
    std::istringstream ids(r.out);
    std::string id;
    if (!(ids >> id) || id.find_first_not_of("0123456789") != std::string::npos) return {};
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(id));
    return hex;
}

// The window manager's frame around window `id`: its title bar's height
// (_NET_FRAME_EXTENTS' top), 0 when it has none.
int titleBarOf(const Session& s, const std::string& id) {
    const CommandRun r = s.x("xprop -id " + id + " _NET_FRAME_EXTENTS");
    static const std::regex extents(R"(= (\d+), (\d+), (\d+), (\d+))");
    std::smatch m;
    return std::regex_search(r.out, m, extents) ? std::stoi(m[3]) : 0;
}

bool reparented(const Session& s, const std::string& id) {
    const CommandRun r = s.x("xwininfo -tree -id " + id);
    const std::size_t at = r.out.find("Parent window id:");
    if (r.code != 0 || at == std::string::npos) return false;
    const std::string parent = r.out.substr(at, r.out.find('\n', at) - at);
    return parent.find("(the root window)") == std::string::npos;
}

// Processes started with this session's X cookie (the window manager and
// the program).
std::vector<int> processesOf(const Session& s) {
    const std::string mark = "XAUTHORITY=" + (s.state() / "Xauthority").string();
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string env = readFile(e.path() / "environ");
        for (std::size_t at = 0; at < env.size();) {
            const std::size_t end = env.find('\0', at);
            if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, mark) == 0) {
                out.push_back(std::stoi(name));
                break;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return out;
}

// The X server of a running session, by its lock file.
int serverOf(const Session& s) { return std::atoi(readFile("/tmp/.X" + std::to_string(s.display) + "-lock").c_str()); }

// Ended, and so its port and display are given back (another session may
// take them at once: the port alone tells nothing).
bool gone(int pid) { return pid > 0 && !fs::exists("/proc/" + std::to_string(pid)); }

class StartScript : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        for (const char* tool : {"Xtigervnc", "tigervncpasswd", "openbox", "xauth", "xdpyinfo", "xprop", "xwininfo",
                                 "xdotool", "wmctrl", "ss", "openssl"})
            if (RunCommand(std::string("command -v ") + tool).code != 0) missing += std::string(" ") + tool;
        ASSERT_TRUE(missing.empty()) << "missing:" << missing << " (scripts/deps.sh installs them)";
    }
    tv::test::ScratchDir dir_;
};

TEST_F(StartScript, ServesTheProgramOnLoopbackBehindItsPasswordUnderAWindowManagerAndEndsWithIt) {
    const fs::path home = dir_.file("ana");
    auto s = std::make_unique<Session>(home);
    ASSERT_TRUE(s->listening()) << s->output();
    ASSERT_EQ(s->password.size(), 8u) << s->output();
    const std::string out = s->output();
    EXPECT_NE(out.find("ssh -L " + std::to_string(s->port) + ":localhost:" + std::to_string(s->port)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("close its window \"Tal-Vor\" with the x"), std::string::npos) << out;

    // The password is the user's alone, and only printed.
    struct stat st {};
    ASSERT_EQ(::stat((s->state() / "passwd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(s->state() / "passwd").find(s->password), std::string::npos);

    // Listening on the loopback addresses only: a socket on every address
    // would take a connection to 127.0.0.2 too.
    const std::vector<std::string> local = listeners(s->port);
    ASSERT_FALSE(local.empty());
    for (const std::string& a : local) {
        const std::string p = ":" + std::to_string(s->port);
        EXPECT_TRUE(a == "127.0.0.1" + p || a == "[::1]" + p) << "listens on " << a;
    }
    // Nothing else connects: not 127.0.0.2, still loopback, nor any address
    // the machine has beyond it (connecting to its own address stays on
    // the machine).
    std::vector<Address> elsewhere = addressesBeyondLoopback();
    if (elsewhere.empty())
        std::printf("This machine has no address beyond loopback: only 127.0.0.2 is tried from outside it.\n");
    elsewhere.insert(elsewhere.begin(), addressOf("127.0.0.2"));
    for (const Address& a : elsewhere) {
        std::printf("Port %d on %s: ", s->port, a.text.c_str());
        const int fd = connectTo(a, s->port);
        std::printf("%s\n", fd >= 0 ? "connected" : std::strerror(-fd));
        EXPECT_EQ(fd, -ECONNREFUSED) << a.text << " on port " << s->port;
        if (fd >= 0) close(fd);
    }
    const int six = connectTo("::1", s->port);
    EXPECT_GE(six, 0);
    if (six >= 0) {
        EXPECT_TRUE(greet(six).rfb);
        close(six);
    }

    // Nobody in without the password.
    {
        const int fd = connectTo("127.0.0.1", s->port);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(greet(fd).securities, std::vector<uint8_t>{2}) << "VNC authentication only";
        close(fd);
    }
    EXPECT_NE(logIn(s->port, 1, std::nullopt, dir_.path()).result, 0u) << "no authentication";
    EXPECT_EQ(logIn(s->port, 2, std::nullopt, dir_.path()).result, 1u) << "a wrong answer";
    EXPECT_EQ(logIn(s->port, 2, std::string("12345678"), dir_.path()).result, 1u) << "another password";
    const Login in = logIn(s->port, 2, s->password, dir_.path());
    EXPECT_EQ(in.result, 0u) << "the password printed";
    EXPECT_EQ(in.width, 1280);
    EXPECT_EQ(in.height, 800);
    EXPECT_EQ(in.name, "Tal-Vor");

    // The X server takes clients with this user's cookie only.
    EXPECT_NE(
        RunCommand("env HOME=/nonexistent XAUTHORITY=/dev/null xdpyinfo -display :" + std::to_string(s->display)).code,
        0);
    EXPECT_EQ(s->x("xdpyinfo").code, 0);

    // The window manager, and the program's windows in its frames.
    const CommandRun check = s->x("xprop -root _NET_SUPPORTING_WM_CHECK");
    const std::size_t hash = check.out.find("# ");
    ASSERT_NE(hash, std::string::npos) << check.out;
    EXPECT_NE(s->x("xprop -id " + check.out.substr(hash + 2, check.out.find('\n', hash) - hash - 2) + " _NET_WM_NAME")
                  .out.find("\"Openbox\""),
              std::string::npos);
    std::string login;
    ASSERT_TRUE(waitFor([&] { return !(login = windowNamed(*s, "Acceso")).empty(); })) << s->output();
    ASSERT_TRUE(waitFor([&] { return titleBarOf(*s, login) > 0; })) << "the login has a title bar";
    EXPECT_TRUE(reparented(*s, login));
    ASSERT_EQ(s->x("xdotool windowactivate --sync " + login + " key Return").code, 0);
    std::string frame;
    ASSERT_TRUE(waitFor([&] { return windowNamed(*s, "Acceso").empty(); })) << "logged in";
    ASSERT_TRUE(waitFor([&] { return !(frame = windowNamed(*s, "Tal-Vor")).empty(); }));
    EXPECT_GT(titleBarOf(*s, frame), 0) << "the frame has a title bar";
    EXPECT_TRUE(reparented(*s, frame));
    const std::vector<int> started = processesOf(*s);
    EXPECT_GE(started.size(), 2u) << "the window manager and the program";
    const int server = serverOf(*s);
    ASSERT_GT(server, 0);

    // Closed as a desktop closes it, the frame ends the program, and the
    // session goes with it.
    ASSERT_EQ(s->x("wmctrl -i -c " + frame).code, 0);
    EXPECT_EQ(s->exitCode(), 0) << s->output();
    EXPECT_TRUE(gone(server)) << "the X server ended";
    EXPECT_TRUE(processesOf(*s).empty()) << "the window manager and the program ended";
    EXPECT_FALSE(fs::exists(s->state() / "session"));
    const std::string first = s->password;

    // Started again, the password made before holds and is not printed.
    s = std::make_unique<Session>(home);
    ASSERT_TRUE(s->listening()) << s->output();
    EXPECT_TRUE(s->password.empty()) << s->output();
    EXPECT_NE(s->output().find("the one shown when it was made"), std::string::npos);
    EXPECT_EQ(logIn(s->port, 2, first, dir_.path()).result, 0u);
    const int again = serverOf(*s);
    s->stop();
    EXPECT_TRUE(gone(again));
    EXPECT_TRUE(processesOf(*s).empty());
}

TEST_F(StartScript, EachUserHasAPortOfTheirOwnAndIsToldWhichOneIsTaken) {
    Session ana(dir_.file("ana"));
    ASSERT_TRUE(ana.listening()) << ana.output();
    Session ben(dir_.file("ben"));
    ASSERT_TRUE(ben.listening()) << ben.output();
    EXPECT_NE(ana.port, ben.port);
    EXPECT_NE(ana.display, ben.display);
    EXPECT_FALSE(listeners(ana.port).empty());
    EXPECT_FALSE(listeners(ben.port).empty());
    EXPECT_EQ(logIn(ben.port, 2, ana.password, dir_.path()).result, 1u) << "each has a password of their own";
    EXPECT_EQ(logIn(ben.port, 2, ben.password, dir_.path()).result, 0u);

    // Asked for a port that is taken: says which and by whom, and stops.
    Session cris(dir_.file("cris"), {"TALVOR_VNC_PORT=" + std::to_string(ana.port)});
    EXPECT_EQ(cris.exitCode(), 1);
    std::string user = RunCommand("id -un").out;
    user.erase(user.find_last_not_of('\n') + 1);
    EXPECT_NE(cris.output().find("localhost:" + std::to_string(ana.port) +
                                 " is taken: localhost:" + std::to_string(ana.port) +
                                 " (display :" + std::to_string(ana.display) + ", user " + user + ")"),
              std::string::npos)
        << cris.output();
    EXPECT_FALSE(fs::exists(cris.state() / "passwd")) << "a password never shown is not kept";

    // The same user again: sent to the session that runs.
    Session again(dir_.file("ana"));
    EXPECT_EQ(again.exitCode(), 1);
    EXPECT_NE(again.output().find("talvor already runs for you, served on localhost:" + std::to_string(ana.port)),
              std::string::npos)
        << again.output();

    // The terminal it was started from hangs up: the session stays.
    ana.hangUp();
    EXPECT_EQ(logIn(ana.port, 2, ana.password, dir_.path()).result, 0u);
    EXPECT_FALSE(ana.ended());

    const int anas = serverOf(ana), bens = serverOf(ben);
    ana.stop();
    ben.stop();
    EXPECT_TRUE(gone(anas));
    EXPECT_TRUE(gone(bens));
    EXPECT_TRUE(processesOf(ana).empty());
    EXPECT_TRUE(processesOf(ben).empty());
}

}  // namespace
