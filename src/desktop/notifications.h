#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace meshdeck::desktop {

// Desktop notifications through org.freedesktop.Notifications, by asynchronous calls only:
// a slow or absent server never holds up the UI thread, and with none nothing happens
// and nothing is logged. Each channel (a service, say) has at most one notification on
// screen: a new one replaces the channel's previous one.
class Notifier : public QObject {
    Q_OBJECT
  public:
    // `onActivate` gets the channel whose notification's default action was invoked.
    Notifier(QString appName, QString appIcon, std::function<void(int channel)> onActivate,
             QObject* parent = nullptr);

    // The body is cut to kMaxBody characters, and escaped where the server reads markup.
    void show(int channel, const QString& summary, const QString& body, bool critical);
    static constexpr std::size_t kMaxBody = 200;
    // Whether the action signal is subscribed to (false without a session bus).
    bool listening() const { return listening_; }

  private slots:
    void actionInvoked(const QDBusMessage& message);

  private:
    QString appName_, appIcon_;
    std::function<void(int)> onActivate_;
    QHash<int, uint> ids_;  // channel → the server's id of its last notification
    bool actions_ = false;  // the server shows actions
    bool markup_ = false;   // the server reads the body as markup
    bool listening_ = false;
};

}  // namespace meshdeck::desktop
