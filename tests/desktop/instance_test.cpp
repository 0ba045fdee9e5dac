// One window per session: a launch finds the first by a socket in the runtime folder, and
// only the user's own private folder, and only a listener of the user's own, count.
#include "desktop/instance.h"

#include <QObject>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace meshdeck::desktop {
namespace {

const QString kId = QStringLiteral("dev.quillon.meshdeck.test");

// Listens on `path`, as the process it runs in; from a child that takes `uid` first when
// `uid` is set. Answers the child's pid (0: this process) and the socket.
std::pair<pid_t, int> listenAt(const std::string& path, std::optional<uid_t> uid = {}) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    auto listenOn = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        return fd;
    };
    if (!uid) {
        const int fd = listenOn();
        ::listen(fd, 4);
        return {0, fd};
    }
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {  // only async-signal-safe calls here
        const int fd = listenOn();
        // The listener's credentials are taken when it starts listening.
        if (::setresuid(*uid, *uid, *uid) != 0 || ::listen(fd, 4) != 0) ::_exit(1);
        [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return {child, -1};
}

// Sets a variable (or unsets it) for the scope, as it was afterwards.
struct ScopedVar {
    ScopedVar(const char* name, std::optional<std::string> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    ~ScopedVar() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(Instance, OnlyALaunchOfTheUsersOwnInItsOwnFolderCounts) {
    char dirTemplate[] = "/tmp/meshdeck-instance-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string socketPath = dir + "/" + kId.toStdString() + ".socket";
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
    ScopedVar state("XDG_STATE_HOME", dir + "/state");  // nobody listens there

    auto [self, fd] = listenAt(socketPath);
    ::chmod(dir.c_str(), 0700);
    EXPECT_TRUE(askRunningInstance(kId));  // the usual case: ours, in our folder
    // A folder others may write to (a shared /tmp-like one): its socket may be anyone's.
    ::chmod(dir.c_str(), 01777);
    EXPECT_FALSE(askRunningInstance(kId));
    ::close(fd);
    std::filesystem::remove(socketPath);

    // Another user's listener in the user's own folder (only root can arrange that here).
    if (::geteuid() == 0) {
        ::chmod(dir.c_str(), 0700);
        auto [other, unused] = listenAt(socketPath, 65534);
        EXPECT_FALSE(askRunningInstance(kId));
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    std::filesystem::remove_all(dir);
}

// Without a usable runtime folder (none named, a relative one, one others may write to)
// the socket lives in the program's private state folder, which the first launch makes:
// a second launch finds the first there instead of opening a window of its own. A state
// path too long for a socket address leaves the session bus alone to keep one window.
TEST(Instance, WithoutARuntimeFolderTheStateFolderHoldsTheSocket) {
    char dirTemplate[] = "/tmp/meshdeck-instance-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string shared = dir + "/shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    struct Case {
        const char* name;
        std::optional<std::string> runtime;
        std::string state;  // XDG_STATE_HOME
        bool found;
    } cases[] = {
        {"none", std::nullopt, dir + "/none", true},
        {"relative", "run/user", dir + "/relative", true},
        {"others may write to it", shared, dir + "/shared-state", true},
        {"a state path too long for a socket", std::nullopt, dir + "/" + std::string(100, 'x'),
         false},
    };
    char suffix = 'a';
    for (const auto& c : cases) {
        const QString id = kId + QStringLiteral(".state") + QChar(suffix++);
        ScopedVar runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedVar state("XDG_STATE_HOME", c.state);
        const std::string folder = c.state + "/meshdeck";
        EXPECT_FALSE(askRunningInstance(id)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.name << ": made only by serving";
        QObject owner;
        ASSERT_TRUE(serveInstance(id, {}, &owner)) << c.name;
        EXPECT_EQ(askRunningInstance(id), c.found) << c.name;
        if (!c.found) continue;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        const std::string socket = folder + "/" + id.toStdString() + ".socket";
        ASSERT_EQ(::stat(socket.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace meshdeck::desktop
