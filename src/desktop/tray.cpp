/*
 * Shows one item in the desktop's tray as an object on the session bus, whose properties a tray
 * host reads and whose slots it calls. TrayItem holds the state, and TrayAdaptor exposes it under
 * the protocol's names. Registration starts from two places, a change of the watcher's owner and
 * one query at construction. Setters store the new state first and signal afterwards, and just
 * while registered_ is true, so a host that comes later still reads current values.
 */
#include "desktop/tray.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include "platform/text.h"

namespace meshdeck::desktop {

// The protocol's image: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    // argb holds width * height * 4 bytes, row after row without gaps.
    int width = 0, height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
// The fields stand in the order of the protocol's structure, which the operators below write out.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title, body;
};

}  // namespace meshdeck::desktop

// These stand outside the namespace because the macro specialises a Qt template, and before the
// first use of the types as metatypes.
Q_DECLARE_METATYPE(meshdeck::desktop::SniPixmap)
Q_DECLARE_METATYPE(meshdeck::desktop::SniToolTip)

namespace meshdeck::desktop {

// The order of writes is the wire format, (iiay): two ints and a byte array. Changing it here
// means changing the reader below too.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}
// qDBusRegisterMetaType needs the reading operator as well, though the item itself just sends
// these types.
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}
// Wire format (sa(iiay)ss); the list of pixmaps is written through the operator for one pixmap.
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.body;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.body;
    arg.endStructure();
    return arg;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

SniPixmap toPixmap(const QImage& image) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap p{argb.width(), argb.height(), {}};
    // Four bytes a pixel, so 32 x 32 takes 4096. A null image gives 0 x 0 and no bytes, and the
    // loops do not run.
    p.argb.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(p.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // ARGB32 is a number in the machine's byte order. On a little-endian machine 0xFF102030
        // lies in memory as 30 20 10 FF; swapped, it goes out as FF 10 20 30, alpha first.
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return p;
}

}  // namespace

// QtDBus takes the interface, its properties, methods and signals from this class's meta-object,
// so the names must stay exactly those of the protocol. Values are worked out from item_ at each
// read; nothing is cached here.
class TrayAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(meshdeck::desktop::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(meshdeck::desktop::SniPixmaps OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(meshdeck::desktop::SniPixmaps AttentionIconPixmap READ iconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(meshdeck::desktop::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

  public:
    // The item is also the Qt parent: that is how QtDBus finds the adaptor, and it deletes the
    // adaptor with the item, so item_ stays valid.
    explicit TrayAdaptor(TrayItem* item) : QDBusAbstractAdaptor(item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return item_->id_; }
    QString title() const { return item_->title_; }
    QString status() const {
        return item_->attention_ ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    }
    int windowId() const { return 0; }
    QString none() const { return {}; }
    SniPixmaps noPixmap() const { return {}; }
    // Converts each stored size again on every read; it also answers AttentionIconPixmap, so the
    // icon stays the same when attention is asked for.
    SniPixmaps iconPixmap() const {
        SniPixmaps out;
        for (const QImage& image : item_->icon_) out << toPixmap(image);
        return out;
    }
    SniToolTip toolTip() const { return {{}, {}, item_->title_, item_->toolTip_}; }
    bool itemIsMenu() const { return false; }
    // A D-Bus object path cannot be empty, so having no menu still takes a valid path.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

  public slots:
    void Activate(int, int) {
        // Any client on the bus may call this: a flood raises the window once, not per call.
        QElapsedTimer& last = item_->lastActivation_;
        // The timer restarts just for calls let through: of calls at 0, 60 and 120 ms, the first
        // and third run onActivate_. It is invalid until its first start, so the first call
        // passes.
        if (last.isValid() && last.elapsed() < kActivationGapMs) return;
        last.start();
        if (item_->onActivate_) item_->onActivate_();
    }
    // Goes through Activate, so both kinds of click share one time gap.
    void SecondaryActivate(int x, int y) { Activate(x, y); }
    // Empty slots still answer the host's call; without them it would get an unknown-method error.
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

  signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

  private:
    TrayItem* item_;
};

TrayItem::TrayItem(QString id, QString title, std::function<void()> onActivate, QObject* parent)
    : QObject(parent),
      id_(std::move(id)),
      title_(std::move(title)),
      onActivate_(std::move(onActivate)),
      adaptor_(new TrayAdaptor(this)) {
    // The types must be known to QtDBus before a host can read the properties that use them.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Exported before registering, so a host that reads the item at once finds it; adaptor_
    // already exists by then.
    bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
    // Watching starts before the query below, so a watcher that appears between the two is not
    // missed.
    auto* watcher =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // A new owner does not know this item, and an empty owner means the watcher has
                // gone; either way the old registration is void.
                registered_ = false;
                if (!owner.isEmpty()) registerWithWatcher();
            });
    // A watcher already there: asked without waiting, like everything on the bus here.
    QDBusMessage has = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    has << kWatcher;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(has), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<bool> reply = *w;
        // Skipped when the owner-change handler has already got the item registered.
        if (!reply.isError() && reply.value() && !registered_) registerWithWatcher();
        w->deleteLater();
    });
}

void TrayItem::registerWithWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    // The connection's unique name: no well-known name to request (a blocking call).
    call << bus.baseService();
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        registered_ = !w->isError();
        w->deleteLater();
    });
}

// The change signals go out only to a watcher that has the item: no bus traffic without one.
void TrayItem::setIcon(const QList<QImage>& sizes) {
    icon_ = sizes;
    if (!registered_) return;
    emit adaptor_->NewIcon();
    // AttentionIconPixmap reads the same icon_, so it has changed too.
    emit adaptor_->NewAttentionIcon();
}

void TrayItem::setToolTip(const QString& body) {
    // The cards' summaries carry texts from outside: without bidi controls, as in the window.
    const QString shown = QString::fromStdString(stripBidiControls(body.toStdString()));
    // toolTip_ holds the stripped text, so the comparison must come after stripping.
    if (shown == toolTip_) return;
    toolTip_ = shown;
    if (registered_) emit adaptor_->NewToolTip();
}

void TrayItem::setNeedsAttention(bool on) {
    if (on == attention_) return;
    attention_ = on;
    // This signal carries the new value itself, and status() reads attention_, which must be set
    // by now.
    if (registered_) emit adaptor_->NewStatus(adaptor_->status());
}

}  // namespace meshdeck::desktop

#include "tray.moc"
