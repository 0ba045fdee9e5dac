/*
 * Finds the state folder, keeps the program's files private to the user, and replaces, reads or
 * removes them, with a background writer on top. Callers of the writer only leave an entry in a
 * map keyed by path, under mu_; run() takes entries out one at a time and does the disk work with
 * the lock released. wake_ tells the thread of a new entry or the stop, and idle_ tells flush()
 * that nothing is left.
 */
#include "config/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/envfile.h"

namespace meshdeck {

std::string stateDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over as if unset, and HOME decides.
    if (state && *state == '/') return cleanPath(std::string(state) + "/meshdeck");
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    return cleanPath(std::string(home) + "/.local/state/meshdeck");
}

namespace {

// Reads errno, so it has to be called before anything else, such as a close, can change it.
Error failed(const std::string& what, const std::string& path) {
    return Error{what + " " + path + ": " + std::strerror(errno)};
}

// Makes the folder and the folders above it that are missing; new ones private.
bool makeFolders(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.rfind('/');
    // Parents first: with only /a there, /a/b/c recurses up to /a, then makes /a/b and last
    // /a/b/c. The slash > 0 test ends the climb below the root.
    if (slash != std::string::npos && slash > 0 && !makeFolders(dir.substr(0, slash))) return false;
    // EEXIST means that something else made it since the stat above.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

Result<bool> makePrivateFolder(const std::string& dir) {
    if (!makeFolders(dir)) return failed("create", dir);
    // One made by an earlier version, or by hand, may be readable by others.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 &&
        ::chmod(dir.c_str(), 0700) != 0)
        return failed("chmod", dir);
    return true;
}

namespace {

// Makes an open file of ours private.
bool makePrivate(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // Stops at the first test that holds: 0600 & 077 is 0, nothing to do; 0644 & 077 is 044, so a
    // file of this user's goes on to fchmod. Another owner's file is left as it is and counts as
    // success.
    return (st.st_mode & 077) == 0 || st.st_uid != ::geteuid() || ::fchmod(fd, 0600) == 0;
}

}  // namespace

bool isOtherThanFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

Result<int> openPrivateFile(const std::string& path) {
    // Read and write: a named pipe's open does not wait then, and is refused below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) return Error{path + " is a symbolic link"};
        return failed("open", path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{path + " is not a regular file"};
    }
    if (!makePrivate(fd)) {
        Error err = failed("chmod", path);
        ::close(fd);
        return err;
    }
    return fd;
}

Result<bool> keepPrivate(const std::string& path) {
    // Not blocking: a named pipe planted there would hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (errno == ELOOP) return Error{path + " is a symbolic link"};
        return failed("open", path);
    }
    const bool ok = makePrivate(fd);
    // Built even when all went well, because the close may overwrite errno; it is used only if
    // makePrivate failed.
    Error err = failed("chmod", path);
    ::close(fd);
    if (!ok) return err;
    return true;
}

Result<bool> writeFileAtomically(const std::string& path, std::string_view content) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return Error{"not an absolute path: " + path};
    const std::string dir = path.substr(0, slash);
    if (!makeFolders(dir)) return failed("create", dir);
    // In the same folder as the target, since rename cannot cross filesystems. mkostemp fills in
    // the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return failed("create", temp);
    bool ok = true;
    // A write may take only part: after 4 of 10 bytes the next starts at offset 4. Empty content
    // skips the loop and gives an empty file.
    for (std::size_t done = 0; ok && done < content.size();) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that a crash cannot leave the final name on content that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    Error err = failed("write", temp);
    // The close stands first so that it runs after a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) err = failed("rename", temp);
    ::unlink(temp.c_str());
    return err;
}

Result<std::optional<std::string>> readStateFile(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    // lstat sees a dangling link as something there, so it goes on to be refused instead of
    // passing for no file.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<std::string>();
    auto content = readSmallFile(path, maxBytes, links::refuse);
    if (!content) return content.error();
    return std::optional<std::string>(std::move(*content));
}

// thread_ is declared last in the class, so the mutex, conditions and map exist before run() uses
// them.
stateWriter::stateWriter() : thread_([this] { run(); }) {}

stateWriter::~stateWriter() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();  // after what is pending is written
}

void stateWriter::write(const std::string& path, std::string content, failure failed) {
    put(path, {std::move(content), std::move(failed)});
}

void stateWriter::remove(const std::string& path, failure failed) {
    put(path, {std::nullopt, std::move(failed)});
}

void stateWriter::put(const std::string& path, pending p) {
    {
        std::lock_guard lock(mu_);
        pending_[path] = std::move(p);  // over one not yet written: the latest wins
    }
    wake_.notify_one();
}

void stateWriter::flush() {
    std::unique_lock lock(mu_);
    // An empty map is not enough: run() takes an entry out before writing it, and busy_ covers
    // that time.
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

namespace {

std::optional<std::string> removeFile(const std::string& path) {
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return "remove " + path + ": " + std::strerror(errno);
}

}  // namespace

void stateWriter::run() {
    std::unique_lock lock(mu_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // Tests the map and not stop_, so a stop still drains what is pending.
        if (pending_.empty()) return;  // stopping, and everything written
        // Taken out whole, so a put for the same path during the write makes a new entry, written
        // afterwards. Entries go in order of path, not of asking.
        auto next = pending_.extract(pending_.begin());
        busy_ = true;
        lock.unlock();
        const std::string& path = next.key();
        pending& p = next.mapped();
        std::optional<std::string> why;
        if (p.content) {
            if (auto written = writeFileAtomically(path, *p.content); !written)
                why = written.error().text;
        } else {
            why = removeFile(path);
        }
        // Called without the lock, so it may ask for another write; a flush() from here would wait
        // forever, as busy_ is still set.
        if (why && p.failed) p.failed(*why);
        lock.lock();
        busy_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}

}  // namespace meshdeck
