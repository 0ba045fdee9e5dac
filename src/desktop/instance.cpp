#include "desktop/instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QVariantMap>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "config/state.h"

namespace meshdeck::desktop {

namespace {

constexpr qint64 kActivationGapMs = 100;
constexpr int kAskTimeoutMs = 5000;
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

// Whatever asks (any client on the bus, any process of the user on the socket): a flood
// raises the window once, not per call.
class Activation : public QObject {
  public:
    Activation(std::function<void()> onActivate, QObject* parent)
        : QObject(parent), onActivate_(std::move(onActivate)) {}
    void activate() {
        if (last_.isValid() && last_.elapsed() < kActivationGapMs) return;
        last_.start();
        if (onActivate_) onActivate_();
    }

  private:
    std::function<void()> onActivate_;
    QElapsedTimer last_;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationAdaptor(Activation* target)
        : QDBusAbstractAdaptor(target), target_(target) {}

  public slots:
    void Activate(const QVariantMap&) { target_->activate(); }
    void Open(const QStringList&, const QVariantMap&) { target_->activate(); }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

  private:
    Activation* target_;
};

// "dev.quillon.meshdeck" → "/dev/quillon/meshdeck"
QString objectPath(const QString& appId) {
    return QLatin1Char('/') + QString(appId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// Whether a folder is the user's own and private, as the base-directory rules require of
// the runtime folder: in a folder others may write to, another user's socket could answer
// for us.
bool isOwnPrivateFolder(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && dir.front() == '/' && ::stat(dir.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700;
}

// Where the socket lives: the runtime folder when it is the user's own and private, else
// (no XDG_RUNTIME_DIR on a minimal desktop, under ssh -X, in a container) the program's
// private state folder, one per user as the history is: without it every launch would
// open a window of its own. The launch that serves makes the state folder (0700); one
// that only asks finds nobody in a folder that is not there. Empty: neither is usable.
std::string socketFolder(bool make) {
    const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (isOwnPrivateFolder(runtime)) return runtime;
    const std::string state = stateDir();
    if (make && !state.empty()) (void)makePrivateFolder(state);
    return isOwnPrivateFolder(state) ? state : "";
}

// Whether the other end of a connected socket is a process of this user.
bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The socket in that folder, or none without one. A path longer than a socket address
// holds (107 bytes, a state folder deep under a long home) is none too: the session bus
// name alone then keeps one window, and without a bus a launch opens its own.
std::optional<sockaddr_un> socketAddress(const QString& appId, bool make = false) {
    const std::string folder = socketFolder(make);
    if (folder.empty()) return std::nullopt;
    const std::string path = folder + "/" + appId.toStdString() + ".socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Whether a launch listens there; when one does, it is asked to show itself.
bool askOnSocket(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only a launch of this user's counts as the one already running.
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && peerIsUs(fd);
    if (answered) {
        // The first may have taken the connection and closed it already: no SIGPIPE then.
        const char byte = 'a';
        [[maybe_unused]] auto sent = ::send(fd, &byte, 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return answered;
}

void listenOnSocket(const sockaddr_un& addr, Activation* activation) {
    // Nobody answered before the window opened: a socket left behind by a launch that
    // ended is replaced.
    ::unlink(addr.sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return;
    // The socket is a file of the program's own, 0600 as every other (bind gives it the
    // umask's mode).
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        return;
    }
    auto* notifier = new QSocketNotifier(listener, QSocketNotifier::Read, activation);
    QObject::connect(notifier, &QSocketNotifier::activated, activation, [listener, activation] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        const bool ours = peerIsUs(peer);
        ::close(peer);
        if (ours) activation->activate();
    });
}

// Takes the name and serves Activate; false when another launch has the name, which is
// then asked to show itself.
bool serveOnBus(QDBusConnection bus, const QString& appId, Activation* activation) {
    const QString path = objectPath(appId);
    new ApplicationAdaptor(activation);
    bus.registerObject(path, activation, QDBusConnection::ExportAdaptors);
    auto reply = bus.interface()->registerService(appId, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;  // a bus that refuses names leaves the socket to do the work
    bus.unregisterObject(path);
    QDBusMessage call = QDBusMessage::createMethodCall(appId, path, kApplicationInterface,
                                                       QStringLiteral("Activate"));
    call << QVariantMap{};
    bus.call(call, QDBus::Block, kAskTimeoutMs);
    return false;
}

}  // namespace

bool askRunningInstance(const QString& appId) {
    const auto addr = socketAddress(appId);
    return addr && askOnSocket(*addr);
}

bool serveInstance(const QString& appId, std::function<void()> onActivate, QObject* owner) {
    auto* activation = new Activation(std::move(onActivate), owner);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Two launches at the same moment both found no one on the socket: the bus name
    // decides, and the one without it ends.
    if (bus.isConnected() && !serveOnBus(bus, appId, activation)) {
        delete activation;
        return false;
    }
    if (const auto addr = socketAddress(appId, true)) listenOnSocket(*addr, activation);
    return true;
}

}  // namespace meshdeck::desktop

#include "instance.moc"
