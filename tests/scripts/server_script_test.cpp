// The pieces of scripts/server.sh (scripts/server_lib.sh): what it tells the
// stations to use, from this machine's addresses and name (with stand-ins
// for `ip` and `getent` that describe a machine of the test's making), and
// how it brings a running server to its settings: a reload where that is
// enough, a restart, announced, only for a setting that needs one (on a
// server of the test's own).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"

namespace {

const std::string kSource = TALVOR_SOURCE_DIR;

class ServerScript : public ::testing::Test {
protected:
    // Runs `script` with bash after sourcing the library, the stand-ins'
    // folder first on PATH: its output; *code its exit status.
    std::string Bash(const std::string& script, int* code = nullptr) {
        const std::string file = dir_.file("run.sh").string();
        std::ofstream(file) << "set -euo pipefail\nexport PATH='" << bin().string() << "':\"$PATH\"\nsource '"
                            << kSource << "/scripts/server_lib.sh'\n"
                            << script << "\n";
        FILE* p = popen(("bash '" + file + "' 2>&1").c_str(), "r");
        std::string out;
        char buf[512];
        while (p != nullptr && fgets(buf, sizeof buf, p) != nullptr) out += buf;
        const int status = p != nullptr ? pclose(p) : -1;
        if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // A stand-in command in the test's own folder on PATH.
    void Command(const std::string& name, const std::string& body) {
        std::filesystem::create_directories(bin());
        const std::string file = (bin() / name).string();
        std::ofstream(file) << "#!/usr/bin/env bash\n" << body << "\n";
        ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    }
    std::filesystem::path bin() const { return dir_.path() / "bin"; }
    tv::test::ScratchDir dir_;
};

// A machine on a wired network, a wireless one and an IPv6 one; its name
// resolves (as Debian's /etc/hosts often has it) to a loopback address
// only, or to its wired address, as the case says.
TEST_F(ServerScript, StationsAreGivenTheAddressesOnTheirNetworkAndTheNameOnlyWhereItResolvesToOne) {
    Command("ip", R"(cat <<'EOF'
2: eth0    inet 192.168.1.20/24 brd 192.168.1.255 scope global eth0\       valid_lft forever preferred_lft forever
3: wlan0    inet 10.4.0.7/16 brd 10.4.255.255 scope global dynamic wlan0\       valid_lft 86000sec preferred_lft 86000sec
2: eth0    inet6 2001:db8:5::20/64 scope global \       valid_lft forever preferred_lft forever
EOF)");
    Command("getent", R"(case "$2" in
almacen) printf '192.168.1.20    STREAM almacen\n192.168.1.20    DGRAM\n' ;;
almacen-local) printf '127.0.1.1       STREAM almacen-local\n' ;;
*) exit 2 ;;
esac)");
    EXPECT_EQ(Bash("talvor_networks"), "192.168.1.0/24 10.4.0.0/16 2001:db8:5::/64");
    struct Case {
        const char* call;
        const char* said;
    } cases[] = {
        {"talvor_addresses_in 192.168.1.0/24", "192.168.1.20"},
        {"talvor_addresses_in 10.0.0.0/8 2001:db8:5::/48", "10.4.0.7\n2001:db8:5::20"},
        {"talvor_addresses_in 172.16.0.0/12", ""},
        {"talvor_name_for almacen 192.168.1.20", "almacen"},
        {"talvor_name_for almacen 10.4.0.7", ""},            // resolves, but to another network's address
        {"talvor_name_for almacen-local 192.168.1.20", ""},  // only to a loopback address
        {"talvor_name_for nadie 192.168.1.20", ""},          // not at all
        {"talvor_name_for almacen", ""},                     // no address on the stations' network
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Bash(c.call, &code), c.said) << c.call;
        EXPECT_EQ(code, 0) << c.call;
    }
}

// The stations' lines replace the script's own and nothing else; the same
// lines again change nothing.
TEST_F(ServerScript, ItsLinesReplaceItsOwnAndLeaveTheAdministratorsAlone) {
    const std::string conf = dir_.file("pg_hba.conf").string();
    std::ofstream(conf) << "local all postgres peer\nhost talvor talvor 10.0.0.0/8 scram-sha-256  # talvor\n";
    EXPECT_EQ(Bash("talvor_hba_lines 192.168.1.0/24 | talvor_put_lines '" + conf + "'"), "changed");
    EXPECT_EQ(Bash("talvor_hba_lines 192.168.1.0/24 | talvor_put_lines '" + conf + "'"), "");
    std::ifstream in(conf);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "local all postgres peer\nhost    talvor    talvor    192.168.1.0/24    scram-sha-256  # talvor\n");
}

class ServerSettings : public ServerScript {
protected:
    void SetUp() override {
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
    }
    // The functions server.sh defines for Debian's cluster, for this server.
    std::string Apply(const std::string& confLines) {
        const std::string ctl = "bash '" + kSource + "/scripts/test_server.sh' ctl '" + server_.folder() + "'";
        const std::string data = server_.folder() + "/data";
        return Bash("pg_running() { " + ctl +
                    " status >/dev/null 2>&1; }\n"
                    "pg_start() { " +
                    ctl +
                    " -w start >/dev/null; }\n"
                    "pg_reload() { " +
                    ctl +
                    " reload >/dev/null; }\n"
                    "pg_restart() { " +
                    ctl +
                    " -m fast -w restart >/dev/null; }\n"
                    "psql_admin() { psql '" +
                    server_.conninfo() +
                    "' -v ON_ERROR_STOP=1 -qtA \"$@\"; }\n"
                    "CHANGED=\"$(talvor_hba_lines 192.0.2.0/24 | talvor_put_lines '" +
                    data +
                    "/pg_hba.conf')\"\n"
                    "CHANGED=\"$CHANGED$({ " +
                    confLines + "; } | talvor_put_lines '" + data +
                    "/postgresql.conf')\"\n"
                    "talvor_apply_settings \"$CHANGED\"");
    }
    std::string Setting(const std::string& name) {
        return server_.adminValue("SELECT setting FROM pg_file_settings WHERE name = '" + name +
                                  "' AND applied AND error IS NULL");
    }
    tv::test::OwnServer server_;
};

TEST_F(ServerSettings, ASecondRunReloadsWhereThatIsEnoughAndRestartsOnlyForASettingThatNeedsIt) {
    // The test's server keeps its own listen_addresses and max_connections
    // (given on its command line: no network, room for the tests), which
    // no restart would change.
    const std::string lines = "talvor_conf_lines";
    const std::string started = server_.adminValue("SELECT pg_postmaster_start_time()");
    std::string said = Apply(lines);
    EXPECT_NE(said.find("reloaded"), std::string::npos) << said;
    EXPECT_EQ(said.find("restarts now"), std::string::npos) << said;
    EXPECT_EQ(server_.adminValue("SELECT pg_postmaster_start_time()"), started) << "not restarted";
    EXPECT_EQ(server_.adminValue("SELECT count(*) FROM pg_hba_file_rules WHERE address = '192.0.2.0' AND error IS "
                                 "NULL AND 'scram-sha-256' = auth_method"),
              "1");
    // A station that stops answering is let go within a minute.
    const int idle = std::stoi(Setting("tcp_keepalives_idle")),
              interval = std::stoi(Setting("tcp_keepalives_interval")),
              count = std::stoi(Setting("tcp_keepalives_count")), user = std::stoi(Setting("tcp_user_timeout"));
    EXPECT_LE(idle + interval * count, 60);
    EXPECT_LE(user, 60000);
    EXPECT_GT(user, 0);

    said = Apply(lines);
    EXPECT_NE(said.find("in force already"), std::string::npos) << said;
    EXPECT_EQ(server_.adminValue("SELECT pg_postmaster_start_time()"), started);

    // A setting only a restart brings: said before it is done.
    said = Apply(lines + "; echo 'shared_buffers = 24MB  # talvor'");
    EXPECT_NE(said.find("PostgreSQL restarts now: shared_buffers"), std::string::npos) << said;
    EXPECT_NE(said.find("PostgreSQL restarted."), std::string::npos) << said;
    EXPECT_NE(server_.adminValue("SELECT pg_postmaster_start_time()"), started);
    EXPECT_EQ(server_.adminValue("SHOW shared_buffers"), "24MB");
}

}  // namespace
