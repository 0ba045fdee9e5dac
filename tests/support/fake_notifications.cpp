// A stand-in for the desktop's notification server, for tests on a private session bus:
// owns org.freedesktop.Notifications, offers actions and body markup, records every Notify call as
// one line of RECORD_FILE ("app|replaces_id|icon|summary|body|urgency|actions") and answers with an
// id (the replaced one, or the next). Its own method Invoke(u) emits the default action of that
// notification.
//   fake_notifications RECORD_FILE
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

class Server : public QDBusVirtualObject {
  public:
    explicit Server(const QString& record) : record_(record) {
        // Unbuffered, so a line can be read from the file while the server still runs; Append
        // keeps what earlier runs recorded.
        record_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    // Introspection gives no description of the methods; calls are matched by hand in
    // handleMessage.
    QString introspect(const QString&) const override { return {}; }

    // Argument counts are checked before any indexing. Returning false leaves the call unhandled,
    // and Qt then sends the caller an error reply.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override {
        const QList<QVariant> args = msg.arguments();
        const QString member = msg.member();
        if (msg.interface() == kInterface && member == QLatin1String("GetCapabilities")) {
            bus.send(msg.createReply(QStringList{"actions", "body", "body-markup"}));
        } else if (msg.interface() == kInterface && member == QLatin1String("Notify") &&
                   args.size() == 8) {
            // Zero means a new notification. Two calls with 0 get ids 1 and 2; a third replacing 1
            // gets 1 again and leaves last_ at 2.
            uint id = args[1].toUInt() ? args[1].toUInt() : ++last_;
            // The hints map arrives still marshalled in a QDBusArgument, so it needs the cast;
            // without an urgency hint, 0 is recorded.
            QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
            QStringList line{args[0].toString(),
                             QString::number(args[1].toUInt()),
                             args[2].toString(),
                             args[3].toString(),
                             args[4].toString(),
                             QString::number(hints.value("urgency").toUInt()),
                             args[5].toStringList().join(',')};
            record_.write((line.join('|') + '\n').toUtf8());
            // The id stays a uint in the variant, so the reply carries the D-Bus type "u".
            bus.send(msg.createReply(QVariant::fromValue(id)));
        } else if (member == QLatin1String("Invoke") && args.size() == 1) {
            // The signal is sent before the reply. The id is passed on as given, without checking
            // that a Notify returned it.
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
            signal << args[0].toUInt() << QStringLiteral("default");
            bus.send(signal);
            bus.send(msg.createReply());
        } else {
            return false;
        }
        return true;
    }

  private:
    QFile record_;
    uint last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Server server(QString::fromLocal8Bit(argv[1]));
    // The object is registered before the name is claimed, so a client that sees the name finds
    // the object ready. Without a bus connection, or if the name is not obtained, the process
    // exits with 1.
    if (!bus.registerVirtualObject(kPath, &server) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fake_notifications: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}
