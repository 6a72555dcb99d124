#include "tests/support/leave_nothing.h"

#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace tv::test {

namespace {

// Reads "+dir PATH", "+server SCRIPT|PATH" and "-PATH" lines; at the end of
// its input (the binary ended, however) clears what is still registered.
constexpr const char* kWarden = R"(
declare -A todo
while IFS= read -r line; do
  case "$line" in
    "+dir "*) todo["${line#+dir }"]=dir ;;
    "+server "*) rest="${line#+server }"; todo["${rest#*|}"]="${rest%%|*}" ;;
    "-"*) key="${line#-}"; unset "todo[$key]" ;;
  esac
done
for p in "${!todo[@]}"; do
  if [ "${todo[$p]}" != dir ]; then
    # A start the binary left running may finish after the first stop:
    # stopped again until nothing of it is left.
    for i in $(seq 90); do
      bash "${todo[$p]}" stop "$p" >/dev/null 2>&1
      [ -e "$p" ] || pgrep -f "$p/data" >/dev/null || break
      sleep 1
    done
  fi
  rm -rf -- "$p"
done
)";

std::mutex lock;
int warden = -1;  // our end of the socket; -1 before the first registration

// The warden of this process, started on first use. A child a test forked
// shares its parent's.
bool ensureWarden() {
    if (warden >= 0) return true;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: a time-out that kills the test's process group
    // leaves the warden to clear up.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char bash[] = "bash", c[] = "-c";
    std::string script = kWarden;
    char* argv[] = {bash, c, script.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "bash", &fa, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        return false;
    }
    warden = sv[0];
    return true;
}

void tell(const std::string& line) {
    std::lock_guard g(lock);
    if (!ensureWarden()) return;
    const std::string msg = line + "\n";
    std::size_t done = 0;
    while (done < msg.size()) {
        const ssize_t n = ::send(warden, msg.data() + done, msg.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void removeIfLeft(const std::filesystem::path& dir) { tell("+dir " + dir.string()); }

void stopServerIfLeft(const std::filesystem::path& script, const std::filesystem::path& dir) {
    tell("+server " + script.string() + "|" + dir.string());
}

void forget(const std::filesystem::path& path) {
    {
        std::lock_guard g(lock);
        if (warden < 0) return;
    }
    tell("-" + path.string());
}

}  // namespace tv::test
