/*
 * A test proxy that listens on a Unix socket in a fresh temporary directory and relays bytes
 * between each client connection and a connection of its own to the server, and can cut one
 * connection at a chosen moment. The constructor works out the upstream address from a conninfo,
 * binds the listener and starts a thread running run(), which serves every pair from a single poll
 * loop. cutNextCommit and cutNextExchange set the armed_, how_, anything_ and refuseAfter_ fields
 * that the thread reads. Once refuse_ is set, new connections are accepted and closed at once
 * until acceptAgain. The destructor sets stop_ and writes to the wake pipe so the loop ends.
 */
#include "tests/support/cutting_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <vector>

namespace tv::test {

namespace {

// Serves as both the default upstream port and the port in the socket name the proxy listens on,
// since libpq looks for a socket at dir/.s.PGSQL.port.
constexpr const char* kPort = "5432";
// A COMMIT as a station sends it: the text of a simple query or of a
// statement to parse, both ended by a zero byte.
constexpr std::string_view kCommit{"COMMIT\0", 7};

// Adds O_NONBLOCK and keeps the other flags, so no recv or send can hold up the one thread that
// serves every pair.
void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int connectUnix(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path; a longer path gives -1 rather than a
    // truncated name.
    if (path.size() >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Splits at the last colon, so "localhost:5433" gives host "localhost" and service "5433"; each
// resolved address is tried until one connects.
int connectTcp(const std::string& hostPort) {
    const size_t colon = hostPort.rfind(':');
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(hostPort.substr(0, colon).c_str(), hostPort.substr(colon + 1).c_str(), &hints, &list) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    return fd;
}

// One station's connection and the proxy's own to the server.
struct Pair {
    // A descriptor of -1 means that side is closed; the two strings hold bytes waiting for POLLOUT
    // on the other socket.
    int client = -1, server = -1;
    std::string toClient, toServer;
    std::string tail;         // the last bytes from the client, for a COMMIT split between reads
    bool swallowing = false;  // the COMMIT went on: the server's answer is kept from the client
    bool unheard = false;     // the client is gone; the server's side is held open, silent
    std::string answer;       // the server's messages while swallowing
    bool closed = false;
};

// Whether the server's messages in `answer` reach the end of an exchange
// (ReadyForQuery); the messages read are dropped.
bool answerComplete(std::string& answer) {
    // Each message is a type byte followed by a four-byte big-endian length that counts itself but
    // not the type byte, so a ReadyForQuery ('Z', length 5) takes 6 bytes. A partial message stays
    // in answer until the next read.
    while (answer.size() >= 5) {
        uint32_t len = 0;
        std::memcpy(&len, answer.data() + 1, 4);
        len = ntohl(len);
        if (answer.size() < 1 + static_cast<size_t>(len)) return false;
        const char type = answer[0];
        answer.erase(0, 1 + static_cast<size_t>(len));
        if (type == 'Z') return true;
    }
    return false;
}

// Writes what is pending on `fd`; false when the peer is gone.
bool flushTo(int fd, std::string& pending) {
    while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        // Would-block or an interrupt still counts as alive: the rest stays pending, and poll asks
        // for POLLOUT in the next round.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.erase(0, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

CuttingProxy::CuttingProxy(const std::string& serverConninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(serverConninfo.c_str(), &err);
    if (err) PQfreemem(err);
    std::string host, port = kPort;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
        // Empty values are skipped, so an empty port keeps the default of 5432.
        if (!o->val || !*o->val) continue;
        if (std::strcmp(o->keyword, "host") == 0) host = o->val;
        if (std::strcmp(o->keyword, "port") == 0) port = o->val;
    }
    if (opts) PQconninfoFree(opts);
    // With no host, the default socket directory is used; a host beginning with '/' is a socket
    // directory, and anything else is reached over TCP.
    if (host.empty()) host = "/var/run/postgresql";
    upstreamTcp_ = host[0] != '/';
    upstream_ = upstreamTcp_ ? host + ":" + port : host + "/.s.PGSQL." + port;

    char name[] = "/tmp/talvor-proxy.XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    dir_ = name;
    const std::string path = dir_ + "/.s.PGSQL." + kPort;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On any failure the constructor returns without starting the thread, so the destructor has
    // nothing to join.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    nonBlocking(fd);
    listener_ = fd;
    thread_ = std::thread([this] { run(); });
}

CuttingProxy::~CuttingProxy() {
    if (thread_.joinable()) {
        // stop_ is set before the byte is written, so the poll that wakes sees it at the top of
        // the loop.
        stop_ = true;
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
        thread_.join();
    }
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string CuttingProxy::through(const std::string& conninfo) const {
    // The appended keywords come after the caller's own, so the client connects to the proxy's
    // socket and not to the server named earlier.
    return conninfo + " host='" + dir_ + "' hostaddr='' port=" + kPort;
}

// Arms a single cut for the next COMMIT that any connection sends; with refuseAfter, new
// connections are refused after the cut until acceptAgain.
void CuttingProxy::cutNextCommit(Cut how, bool refuseAfter) {
    how_ = how;
    refuseAfter_ = refuseAfter;
    anything_ = false;
    cut_ = false;
    armed_ = true;
}

// Cuts the next chunk that any client sends, whatever its content, by closing both sides before it
// is forwarded.
void CuttingProxy::cutNextExchange() {
    how_ = Cut::BeforeTheServer;
    refuseAfter_ = false;
    anything_ = true;
    cut_ = false;
    armed_ = true;
}

void CuttingProxy::acceptAgain() { refuse_ = false; }

void CuttingProxy::run() {
    std::list<Pair> pairs;
    auto done = [&] {
        cut_ = true;
        if (refuseAfter_) refuse_ = true;
    };
    auto closePair = [](Pair& p) {
        if (p.client >= 0) ::close(p.client);
        if (p.server >= 0) ::close(p.server);
        p.client = p.server = -1;
        p.closed = true;
    };
    std::vector<pollfd> fds;
    char buf[65536];
    // Every round rebuilds the poll list: slot 0 is the wake pipe, slot 1 the listener, then two
    // slots per pair in list order.
    while (!stop_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listener_, POLLIN, 0});
        for (Pair& p : pairs) {
            fds.push_back({p.client, static_cast<short>(POLLIN | (p.toClient.empty() ? 0 : POLLOUT)), 0});
            fds.push_back({p.server, static_cast<short>(POLLIN | (p.toServer.empty() ? 0 : POLLOUT)), 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) (void)!::read(wake_[0], buf, sizeof buf);
        size_t i = 2;
        for (Pair& p : pairs) {
            // Slots are read in the order they were pushed; a pair closed earlier in this round
            // still uses its two slots. This is why pairs are removed and new ones added only
            // after the loop.
            const short fromClient = fds[i++].revents, fromServer = fds[i++].revents;
            if (p.closed) continue;
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    closePair(p);
                    continue;
                }
                if (n > 0 && !p.swallowing) {
                    const std::string seen = p.tail + std::string(buf, static_cast<size_t>(n));
                    // Keeps the last 7 bytes, so a COMMIT split across reads ("COMM" then "IT\0")
                    // is still found in the joined text.
                    p.tail = seen.substr(seen.size() > kCommit.size() ? seen.size() - kCommit.size() : 0);
                    if (armed_ && (anything_ || seen.find(kCommit) != std::string::npos)) {
                        // Cleared before acting, so each arming cuts only one connection.
                        armed_ = false;
                        if (how_ == Cut::BeforeTheServer) {
                            closePair(p);
                            done();
                            continue;
                        }
                        if (how_ == Cut::Unheard) {
                            ::close(p.client);
                            p.client = -1;  // poll passes over it from now on
                            p.unheard = true;
                            p.toClient.clear();
                            done();
                            continue;
                        }
                        // For any other Cut the COMMIT is forwarded, but the server's reply is
                        // collected in answer instead of reaching the client.
                        p.swallowing = true;
                    }
                    p.toServer.append(buf, static_cast<size_t>(n));
                }
            }
            if (fromServer & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.server, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    closePair(p);
                    continue;
                }
                if (p.unheard) {
                    // Whatever the server says goes nowhere.
                } else if (n > 0 && p.swallowing) {
                    p.answer.append(buf, static_cast<size_t>(n));
                    // Once ReadyForQuery follows the COMMIT, both sides close, so the client never
                    // learns whether the commit succeeded.
                    if (answerComplete(p.answer)) {
                        closePair(p);
                        done();
                        continue;
                    }
                } else if (n > 0) {
                    p.toClient.append(buf, static_cast<size_t>(n));
                }
            }
            // Both directions are flushed every round; a failed send on either side closes the
            // whole pair.
            if (!flushTo(p.server, p.toServer) || !flushTo(p.client, p.toClient)) closePair(p);
        }
        pairs.remove_if([](const Pair& p) { return p.closed; });
        // New stations last: the loop above went by the sockets polled.
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // While refusing, the accepted client is closed at once, so the connection attempt
                // ends without reaching the server.
                const int s = refuse_ ? -1 : upstreamTcp_ ? connectTcp(upstream_) : connectUnix(upstream_);
                if (s < 0) {
                    ::close(c);
                } else {
                    nonBlocking(c);
                    nonBlocking(s);
                    pairs.push_back(Pair{c, s});
                }
            }
        }
    }
    // On stop, every remaining pair is closed before the thread ends.
    for (Pair& p : pairs) closePair(p);
}

}  // namespace tv::test
