#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace meshdeck::desktop {

// Follows the desktop's light or dark preference through the freedesktop settings portal
// (org.freedesktop.appearance color-scheme). The first answer is asked asynchronously,
// so start-up never waits on D-Bus; with no portal the preference stays light.
class ColorSchemeWatcher : public QObject {
    Q_OBJECT
  public:
    explicit ColorSchemeWatcher(std::function<void(bool dark)> onChange, QObject* parent = nullptr);

    // Whether the change signal is subscribed to (false without a session bus).
    bool listening() const { return listening_; }

  private slots:
    // The whole message: a slot typed (QString, QString, QDBusVariant) is refused by
    // QtDBus 6.4, which then never subscribes.
    void settingChanged(const QDBusMessage& message);

  private:
    std::function<void(bool)> onChange_;
    bool listening_ = false;
};

// 1 in the portal's color-scheme means "prefer dark"; 0 (no preference) and 2 mean light.
bool schemeIsDark(const QVariant& value);

}  // namespace meshdeck::desktop
