#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace meshdeck::desktop {

class TrayAdaptor;

// An item in the desktop's tray through the StatusNotifierItem protocol: registered with
// org.kde.StatusNotifierWatcher whenever one is on the session bus (also when it comes
// later), by asynchronous calls only. Without a watcher nothing is shown and nothing is
// logged. Activating the item (a click in the tray) calls `onActivate`, at most once in
// kActivationGapMs.
inline constexpr qint64 kActivationGapMs = 100;
class TrayItem : public QObject {
    Q_OBJECT
  public:
    TrayItem(QString id, QString title, std::function<void()> onActivate,
             QObject* parent = nullptr);

    // The icon at a few sizes; the host picks one.
    void setIcon(const QList<QImage>& sizes);
    void setToolTip(const QString& body);
    void setNeedsAttention(bool on);
    // Whether the watcher accepted the item.
    bool registered() const { return registered_; }

  private:
    friend class TrayAdaptor;
    void registerWithWatcher();

    QString id_, title_, toolTip_;
    QList<QImage> icon_;
    bool attention_ = false;
    bool registered_ = false;
    std::function<void()> onActivate_;
    QElapsedTimer lastActivation_;  // activations closer together than 100 ms are one
    TrayAdaptor* adaptor_;
};

}  // namespace meshdeck::desktop
