/*
 * Asks the desktop for its colour scheme once, then listens for changes, and hands both to the
 * same callback as dark or not. The subscription is made before the question is sent, so a change
 * in between is not missed. Reply and signal wrap the value to different depths, and
 * schemeIsDark() takes either.
 */
#include "desktop/portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace meshdeck::desktop {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
}  // namespace

bool schemeIsDark(const QVariant& value) {
    QVariant v = value;
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();  // Read wraps the value twice
    // A value that does not convert to a number gives 0 here and so counts as light.
    return v.toUInt() == 1;
}

ColorSchemeWatcher::ColorSchemeWatcher(std::function<void(bool)> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(settingChanged(QDBusMessage)));
    QDBusMessage msg =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    msg << kNamespace << kKey;
    // Without a reply in 2000 ms the call finishes as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusMessage reply = w->reply();
        // An error, as when no portal runs, skips the callback, so whatever the caller started
        // with stands.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            onChange_(schemeIsDark(reply.arguments().constFirst()));
        w->deleteLater();
    });
}

void ColorSchemeWatcher::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The signal serves every portal setting, so namespace and key pick out this one.
    if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
        onChange_(schemeIsDark(args[2]));  // the signal wraps the value once
}

}  // namespace meshdeck::desktop
