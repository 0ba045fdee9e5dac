#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>

extern char** environ;

namespace meshdeck::process {
namespace {

// The pipe for a tool's standard output.
constexpr int kPipeSize = 1 << 20;
// The most read from standard error at a time (its pipe's own size).
constexpr std::size_t kErrorChunk = 64 * 1024;
// Standard output's room: at least this much, and grown by doubling.
constexpr std::size_t kSmallestRoom = 64 * 1024;

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

std::size_t pageSize() {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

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

// This process's environment without the variables `withheld` names, for a child; it
// points into the environment, which must not change until the child has started.
std::vector<char*> environmentFor(const std::function<bool(std::string_view)>& withheld) {
    std::vector<char*> env;
    for (char** at = environ; at && *at; ++at) {
        const std::string_view entry = *at;
        if (!withheld || !withheld(entry.substr(0, entry.find('=')))) env.push_back(*at);
    }
    env.push_back(nullptr);
    return env;
}

}  // namespace

outputBuffer::~outputBuffer() {
    if (data_) munmap(data_, capacity_);
}

outputBuffer::outputBuffer(outputBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mappedFile_(std::exchange(other.mappedFile_, false)) {}

outputBuffer& outputBuffer::operator=(outputBuffer&& other) noexcept {
    if (this != &other) {
        if (data_) munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mappedFile_ = std::exchange(other.mappedFile_, false);
    }
    return *this;
}

bool outputBuffer::mapSealed(int fd, std::size_t size) {
    // The room after the text is the file's own, made before it is sealed against growing.
    const std::size_t room = roundUp(size + 1, pageSize()) + pageSize();
    if (ftruncate(fd, static_cast<off_t>(room)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
        return false;
    void* p = mmap(nullptr, room, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return false;
    *this = outputBuffer();
    data_ = static_cast<char*>(p);
    size_ = size;
    capacity_ = room;
    mappedFile_ = true;
    return true;
}

bool outputBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return true;
    if (mappedFile_) return false;
    n = roundUp(std::max(n, kSmallestRoom), pageSize());
    // Grown where it is when the addresses after it are free, else moved: never copied.
    void* p = data_ ? mremap(data_, capacity_, n, MREMAP_MAYMOVE)
                    : mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<char*>(p);
    capacity_ = n;
    return true;
}

std::pair<char*, std::size_t> outputBuffer::spare(std::size_t n) {
    if (mappedFile_) return {nullptr, 0};
    if (capacity_ - size_ < n) reserve(std::max(size_ + n, capacity_ * 2));
    return {data_ + size_, capacity_ - size_};
}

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
        // An empty or relative entry would mean a place under the working directory,
        // which nobody chose to trust.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/" + n;
        if (isExecutableFile(candidate)) return candidate;
    }
    return Error{"exec: \"" + n + "\": executable file not found in $PATH"};
}

namespace {

using Clock = std::chrono::steady_clock;

// The process groups of the programs being waited for. A group is listed from its start
// until its leader is reaped: until then its id cannot be taken by another group.
std::mutex runningMu;
std::set<pid_t>& runningGroups() {
    static auto* groups = new std::set<pid_t>;  // never destroyed: used up to _Exit
    return *groups;
}

struct listedGroup {
    explicit listedGroup(pid_t pid) : pid(pid) {
        std::lock_guard lock(runningMu);
        runningGroups().insert(pid);
    }
    void unlist() {
        std::lock_guard lock(runningMu);
        runningGroups().erase(pid);
    }
    pid_t pid;
};

// A descriptor that becomes readable when the child ends; -1 where the kernel has none
// (before 5.3), and the child's end is then looked for every 100 ms instead.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Standard output and standard error of a running child, read as they arrive: each chunk
// to the combined output, standard output's also to its own. When both have data,
// standard error is read first: a warning or an error usually comes before what it is
// about.
class OutputReader {
  public:
    // Standard output from the pipe `outFd`, or from the memory file `memoryFd` (then
    // owned by the reader) when `outFd` is -1.
    OutputReader(int outFd, int errFd, int memoryFd, const Limits& limits, Outcome& out)
        : fds_{errFd, outFd}, memoryFd_(memoryFd), max_(limits.maxOutput), out_(out) {
        for (int fd : fds_)
            if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~OutputReader() {
        if (memoryFd_ >= 0) close(memoryFd_);
    }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    bool overflowed() const { return overflowed_; }
    int fd(int i) const { return fds_[i]; }
    bool readsMemory() const { return memoryFd_ >= 0; }

    // Whether the memory file has grown past the limit, together with standard error.
    void lookAtMemory() {
        struct stat st {};
        if (memoryFd_ >= 0 && fstat(memoryFd_, &st) == 0)
            overflowed_ = overflowed_ || total_ + static_cast<std::size_t>(st.st_size) > max_;
    }

    // Once the program has ended: its standard output from the memory file, sealed first
    // so that nothing it started can change it after; after standard error in `output`.
    void takeMemory() {
        if (memoryFd_ < 0) return;
        lookAtMemory();
        struct stat st {};
        if (overflowed_ || fcntl(memoryFd_, F_ADD_SEALS, F_SEAL_WRITE) != 0 ||
            fstat(memoryFd_, &st) != 0 ||
            !out_.standardOutput.mapSealed(memoryFd_, static_cast<std::size_t>(st.st_size))) {
            overflowed_ = true;  // (a writer that keeps the file mapped: nothing to trust)
            return;
        }
        const std::string_view text = out_.standardOutput.view();
        if (out_.output.size() < kMaxCombinedOutput)
            out_.output.append(text.substr(0, kMaxCombinedOutput - out_.output.size()));
    }

    // Reads what descriptor `i` has now, until it has nothing more (a writer faster than
    // this reads reaches the output limit soon). Standard output is read straight into its
    // room.
    void read(int i) {
        while (fds_[i] >= 0 && !overflowed_) {
            auto [into, room] = i == 1 ? out_.standardOutput.spare(kSmallestRoom)
                                       : std::pair{buf_.get(), kErrorChunk};
            if (room == 0) {  // no memory for more
                overflowed_ = true;
                return;
            }
            ssize_t n = ::read(fds_[i], into, room);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) {
                fds_[i] = -1;  // closed (the caller owns and closes the descriptor)
                return;
            }
            const auto got = static_cast<std::size_t>(n);
            if (out_.output.size() < kMaxCombinedOutput)
                out_.output.append(into, std::min(got, kMaxCombinedOutput - out_.output.size()));
            if (i == 1) out_.standardOutput.commit(got);
            total_ += got;
            overflowed_ = total_ > max_;
        }
    }

  private:
    int fds_[2];
    int memoryFd_;
    std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kErrorChunk);
    std::size_t max_;
    std::size_t total_ = 0;  // both streams, all of them
    bool overflowed_ = false;
    Outcome& out_;
};

enum class Ending { Exited, TimedOut, TooMuchOutput };

// Reads the child's output until it has ended and what it wrote is drained, its output
// grows past the limit, or the time is up. A child's own child that keeps the pipes open
// does not keep this waiting once the child itself has ended.
Ending watch(pid_t pid, OutputReader& reader, const Limits& limits, int& status, bool& reaped) {
    const int pidFd = openPidFd(pid);
    const auto deadline =
        limits.timeout.count() >= 0 ? Clock::now() + limits.timeout : Clock::time_point::max();
    Ending ending = Ending::Exited;
    while (true) {
        auto now = Clock::now();
        if (now >= deadline) {
            ending = Ending::TimedOut;
            break;
        }
        auto left = deadline == Clock::time_point::max()
                        ? std::chrono::milliseconds(-1)
                        : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (pidFd < 0 && (left.count() < 0 || left > std::chrono::milliseconds(100)))
            left = std::chrono::milliseconds(100);
        if (reader.readsMemory() && (left.count() < 0 || left > std::chrono::milliseconds(20)))
            left = std::chrono::milliseconds(20);
        pollfd fds[3] = {{reader.fd(0), POLLIN, 0}, {reader.fd(1), POLLIN, 0}, {pidFd, POLLIN, 0}};
        int ready = poll(fds, 3, static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i)
            if (ready > 0 && fds[i].fd >= 0 && fds[i].revents) reader.read(i);
        reader.lookAtMemory();
        if (reader.overflowed()) {
            ending = Ending::TooMuchOutput;
            break;
        }
        bool ended = pidFd >= 0 && ready > 0 && fds[2].revents != 0;
        if (pidFd < 0) {
            pid_t w = waitpid(pid, &status, WNOHANG);  // -1: already reaped elsewhere
            reaped = w == pid;
            ended = w != 0;
        }
        if (ended) {
            reader.read(0);
            reader.read(1);
            reader.takeMemory();
            if (reader.overflowed()) ending = Ending::TooMuchOutput;
            break;
        }
    }
    if (pidFd >= 0) close(pidFd);
    return ending;
}

}  // namespace

Outcome run(const std::string& path, const std::vector<std::string>& args, const Limits& limits) {
    Outcome out;
    // Standard output to a memory file when asked for (where the system has none, a pipe).
    int memoryFd = limits.outputToMemory
                       ? memfd_create("standard output", MFD_CLOEXEC | MFD_ALLOW_SEALING)
                       : -1;
    int outPipe[2] = {-1, -1}, errPipe[2];
    if (memoryFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0) {
        out.description = std::string("pipe: ") + std::strerror(errno);
        return out;
    }
    auto closeAll = [&](std::initializer_list<int> fds) {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    };
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        out.description = std::string("pipe: ") + std::strerror(errno);
        closeAll({outPipe[0], outPipe[1], memoryFd});
        return out;
    }
    // A large document passes in fewer, larger pieces (fewer wake-ups of either side);
    // where the system allows less, the default pipe does.
    if (outPipe[0] >= 0) fcntl(outPipe[0], F_SETPIPE_SZ, kPipeSize);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, memoryFd >= 0 ? memoryFd : outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    // The child starts with default signal handling whatever this process has set up, in
    // a process group of its own, so that whatever it starts can be ended with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> env = environmentFor(limits.withheld);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeAll({outPipe[1], errPipe[1]});
    if (rc != 0) {
        closeAll({outPipe[0], errPipe[0], memoryFd});
        out.description = "fork/exec " + path + ": " + std::strerror(rc);
        return out;
    }
    int status = 0;
    bool reaped = false;
    listedGroup group(pid);
    Ending ending;
    {
        OutputReader reader(outPipe[0], errPipe[0], memoryFd, limits, out);
        ending = watch(pid, reader, limits, status, reaped);
    }
    closeAll({outPipe[0], errPipe[0]});
    if (ending != Ending::Exited) kill(-pid, SIGKILL);  // the tool and anything it started
    group.unlist();  // before the leader is reaped, after which its id may be reused

    pid_t waited = reaped ? pid : -1;
    while (!reaped && (waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ending == Ending::TimedOut || ending == Ending::TooMuchOutput) {
        out.kind =
            ending == Ending::TimedOut ? Outcome::Kind::TimedOut : Outcome::Kind::TooMuchOutput;
        out.description = ending == Ending::TimedOut ? "no answer in time" : "output too large";
        return out;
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

void killRunning() {
    std::lock_guard lock(runningMu);
    for (pid_t group : runningGroups()) kill(-group, SIGKILL);
}

}  // namespace meshdeck::process
