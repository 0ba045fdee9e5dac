#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace meshdeck::process {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string signalName(int sig) {
    switch (sig) {
        case SIGKILL:
            return "killed";
        case SIGTERM:
            return "terminated";
        case SIGINT:
            return "interrupt";
        case SIGSEGV:
            return "segmentation fault";
        case SIGABRT:
            return "aborted";
        default:
            break;
    }
    const char* name = strsignal(sig);
    return name ? name : "signal " + std::to_string(sig);
}

}  // namespace

Result<std::string> lookPath(std::string_view name) {
    std::string n(name);
    if (n.empty()) return Error{"exec: no command"};
    if (n.find('/') != std::string::npos) {
        if (isExecutableFile(n)) return n;
        return Error{"exec: \"" + n + "\": not an executable file"};
    }
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : "";
    while (!path.empty()) {
        std::size_t end = path.find(':');
        std::string_view dir = path.substr(0, end);
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
        // An empty entry would mean the working directory, which nobody chose to trust.
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + n;
        if (isExecutableFile(candidate)) return candidate;
    }
    return Error{"exec: \"" + n + "\": executable file not found in $PATH"};
}

namespace {

// Reads both pipes until both close: each chunk goes to the combined output as it
// arrives, standard output's also to its own. When both have data, standard error is
// read first: a warning or an error usually comes before what it is about.
void readBoth(int outFd, int errFd, Outcome& out) {
    pollfd fds[2] = {{errFd, POLLIN, 0}, {outFd, POLLIN, 0}};
    char buf[65536];
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open;
                continue;
            }
            out.output.append(buf, static_cast<std::size_t>(n));
            if (i == 1) out.standardOutput.append(buf, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace

Outcome run(const std::string& path, const std::vector<std::string>& args) {
    Outcome out;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        out.description = std::string("pipe: ") + std::strerror(errno);
        return out;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        out.description = std::string("pipe: ") + std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    // The child starts with default signal handling whatever this process has set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        out.description = "fork/exec " + path + ": " + std::strerror(rc);
        return out;
    }
    readBoth(outPipe[0], errPipe[0], out);
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {  // ECHILD when SIGCHLD is ignored: the outcome is unknown, not success
        out.kind = Outcome::Kind::WaitFailed;
        out.description = std::string("wait: ") + std::strerror(errno);
        return out;
    }
    if (WIFSIGNALED(status)) {
        out.kind = Outcome::Kind::Signaled;
        out.code = WTERMSIG(status);
        out.description = "signal: " + signalName(out.code);
    } else {
        out.kind = Outcome::Kind::Exited;
        out.code = WEXITSTATUS(status);
        out.description = "exit status " + std::to_string(out.code);
    }
    return out;
}

}  // namespace meshdeck::process
