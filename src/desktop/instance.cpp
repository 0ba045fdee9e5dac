#include "desktop/instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QVariantMap>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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

bool claimOnBus(QDBusConnection bus, const QString& appId, Activation* activation) {
    const QString path = objectPath(appId);
    new ApplicationAdaptor(activation);
    bus.registerObject(path, activation, QDBusConnection::ExportAdaptors);
    auto reply = bus.interface()->registerService(appId, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(path);
    // Another launch has the name: it is asked to show itself, and this one ends.
    QDBusMessage call = QDBusMessage::createMethodCall(appId, path, kApplicationInterface,
                                                       QStringLiteral("Activate"));
    call << QVariantMap{};
    bus.call(call, QDBus::Block, kAskTimeoutMs);
    return false;
}

bool claimOnSocket(const QString& appId, Activation* activation) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return true;
    const std::string path = runtime.toStdString() + "/" + appId.toStdString() + ".socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return true;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);

    const int ask = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ask < 0) return true;
    if (::connect(ask, sa, sizeof addr) == 0) {
        const char byte = 'a';
        [[maybe_unused]] auto sent = ::write(ask, &byte, 1);
        ::close(ask);
        return false;
    }
    ::close(ask);
    // Nobody listens: a socket left behind by a launch that ended is replaced.
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || ::bind(listener, sa, sizeof addr) != 0 || ::listen(listener, 4) != 0) {
        if (listener >= 0) ::close(listener);
        return true;
    }
    auto* notifier = new QSocketNotifier(listener, QSocketNotifier::Read, activation);
    QObject::connect(notifier, &QSocketNotifier::activated, activation, [listener, activation] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        ::close(peer);
        activation->activate();
    });
    return true;
}

}  // namespace

bool claimSingleInstance(const QString& appId, std::function<void()> onActivate, QObject* owner) {
    auto* activation = new Activation(std::move(onActivate), owner);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool first =
        bus.isConnected() ? claimOnBus(bus, appId, activation) : claimOnSocket(appId, activation);
    if (!first) delete activation;
    return first;
}

}  // namespace meshdeck::desktop

#include "instance.moc"
