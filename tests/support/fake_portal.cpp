// A stand-in for the desktop's settings portal, for tests on a private session bus: owns
// org.freedesktop.portal.Desktop, answers Settings.Read for the colour scheme and emits
// Settings.SettingChanged when told, through its own method Set(u), to switch.
//   fake_portal [initial-scheme]      (1 dark, 0 or 2 light; default 1)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

// Shared by the registration in main and by the signal in handleMessage: a client that subscribes
// by object path gets the change only if both use the same one.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kControl = QStringLiteral("dev.quillon.meshdeck.FakePortal");

class Portal : public QDBusVirtualObject {
  public:
    explicit Portal(uint scheme) : scheme_(scheme) {}

    // Only describes the two interfaces to callers that ask; handleMessage does its own matching
    // by name, so a method added there has to be added here as well.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\">"
            "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
            "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg "
            "type=\"v\"/></signal></interface>"
            "<interface name=\"dev.quillon.meshdeck.FakePortal\">"
            "<method name=\"Set\"><arg type=\"u\" direction=\"in\"/></method></interface>");
    }

    // Gets each call to the registered path and sends the answers itself. Returning true tells
    // QtDBus that the call was dealt with, false that nothing here matched it.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override {
        const QList<QVariant> args = msg.arguments();
        if (msg.interface() == kSettings && msg.member() == QLatin1String("Read")) {
            // The count is tested first, since the indexing after it needs two arguments. Another
            // namespace or key gets an error reply, so the caller is not left waiting for its
            // timeout.
            if (args.size() == 2 && args[0] == QStringLiteral("org.freedesktop.appearance") &&
                args[1] == QStringLiteral("color-scheme")) {
                // Read answers a variant holding a variant, as the real portal does.
                QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
                bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(inner))));
            } else {
                bus.send(msg.createErrorReply(
                    QStringLiteral("org.freedesktop.portal.Error.NotFound"), "no such setting"));
            }
            return true;
        }
        if (msg.interface() == kControl && msg.member() == QLatin1String("Set") &&
            args.size() == 1) {
            // Stored before the signal goes out, so a client that answers the signal with a Read
            // gets the new value. The number is not checked against a range.
            scheme_ = args[0].toUInt();
            // The signal wraps the value in one variant, where the reply to Read has two; a client
            // has to unwrap each in its own way.
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kSettings, "SettingChanged");
            signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                   << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
            // The signal is sent ahead of the reply on the same connection, so a test whose Set
            // call has returned knows that the change was already announced.
            bus.send(signal);
            bus.send(msg.createReply());
            return true;
        }
        return false;
    }

  private:
    uint scheme_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // toUInt gives 0 for text that is not a number, so an argument such as "dark" starts the
    // portal with 0, not with the default of 1.
    uint scheme = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(scheme);
    // The object is registered before the name is taken: a test that waits for the name to appear
    // can call at once and find the object there.
    if (!bus.registerVirtualObject(kPath, &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake_portal: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
