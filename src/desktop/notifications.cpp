/*
 * Sends desktop notifications over the session bus and maps a click on one back to the channel it
 * was shown for. The constructor subscribes to the server's signal and asks what the server can
 * do; show() shapes its message by that answer. The id in the server's reply is kept per channel,
 * where the next show() finds what to replace and actionInvoked() finds whom to call.
 */
#include "desktop/notifications.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/text.h"

namespace meshdeck::desktop {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// A summary or body with names and error texts from outside: without bidi controls, which
// would run it backwards on the desktop as in the window.
QString shownText(const QString& text) {
    return QString::fromStdString(stripBidiControls(text.toStdString()));
}

// A body from a server's error text: bounded, and never markup of its making (a link, an
// image from a local file) where the notification server reads markup.
QString bodyFor(const QString& body, bool markup) {
    // Cut before escaping, so the limit never splits an entity; the result can be longer than
    // kMaxBody, as 200 "&" become 1000 characters.
    QString out =
        shownText(QString::fromStdString(clipChars(body.toStdString(), Notifier::kMaxBody)));
    if (markup) {
        // The ampersand goes first: after "<" had become "&lt;", this step would turn it into
        // "&amp;lt;".
        out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    }
    return out;
}
}  // namespace

Notifier::Notifier(QString appName, QString appIcon, std::function<void(int)> onActivate,
                   QObject* parent)
    : QObject(parent),
      appName_(std::move(appName)),
      appIcon_(std::move(appIcon)),
      onActivate_(std::move(onActivate)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                             SLOT(actionInvoked(QDBusMessage)));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> reply = *w;
        // An error reply leaves both flags false: no action offered, body sent as plain text.
        actions_ = !reply.isError() && reply.value().contains(QStringLiteral("actions"));
        markup_ = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
    });
}

void Notifier::show(int channel, const QString& summary, const QString& body, bool critical) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage msg = call(QStringLiteral("Notify"));
    QVariantMap hints;
    // The protocol wants urgency as a byte, which a plain int would not be on the wire.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
    QStringList actions;
    // Actions are pairs of key and label; actionInvoked() compares with this same key.
    if (actions_) actions << QStringLiteral("default") << QStringLiteral("Open");
    // Id 0 asks for a new notification, a known id replaces that one; -1 leaves the display time
    // to the server.
    msg << appName_ << ids_.value(channel, 0u) << appIcon_ << shownText(summary)
        << bodyFor(body, markup_) << actions << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, channel](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                if (!reply.isError()) ids_.insert(channel, reply.value());
                w->deleteLater();
            });
}

void Notifier::actionInvoked(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2 || args[1].toString() != QLatin1String("default")) return;
    const uint id = args[0].toUInt();
    // Ids of other programs' notifications match no channel here and are passed over.
    for (auto it = ids_.cbegin(); it != ids_.cend(); ++it)
        if (it.value() == id && onActivate_) onActivate_(it.key());
}

}  // namespace meshdeck::desktop
