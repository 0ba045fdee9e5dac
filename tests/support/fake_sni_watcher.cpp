// A stand-in for the tray's StatusNotifierWatcher, for tests on a private session bus: owns
// org.kde.StatusNotifierWatcher, accepts RegisterStatusNotifierItem, and reads the item's
// properties at once and again on each of its change signals, as a tray host does. Each
// read is one line of RECORD_FILE:
//   "Id|Title|Category|Status|tooltip title|tooltip body|icon sizes|corner pixel"
// (new lines of the tooltip body as "\n", the sizes as "32x32,64x64", the pixel as #AARRGGBB
// inside the lower right corner's badge of the largest icon). Its own method ActivateItem()
// calls Activate on the registered item.
//   fake_sni_watcher RECORD_FILE
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <QtEndian>

#include <cstdio>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

struct Pixmap {
    int width = 0, height = 0;
    QByteArray argb;
};

QList<Pixmap> pixmaps(const QDBusArgument& arg) {
    QList<Pixmap> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Pixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        out << p;
    }
    arg.endArray();
    return out;
}

QString describe(const QVariantMap& props) {
    QList<Pixmap> icons = pixmaps(props.value("IconPixmap").value<QDBusArgument>());
    QString tipTitle, tipBody, iconName;
    const QDBusArgument tip = props.value("ToolTip").value<QDBusArgument>();
    tip.beginStructure();
    tip >> iconName;
    pixmaps(tip);
    tip >> tipTitle >> tipBody;
    tip.endStructure();
    QStringList sizes;
    QString corner;
    for (const Pixmap& p : icons) {
        sizes << QStringLiteral("%1x%2").arg(p.width).arg(p.height);
        // Inside the badge, left of its middle: the badge's fill, clear of ring and mark.
        int x = p.width * 35 / 64, y = p.height * 3 / 4;
        if (p.argb.size() >= p.width * p.height * 4) {
            quint32 px = qFromBigEndian(
                reinterpret_cast<const quint32*>(p.argb.constData())[y * p.width + x]);
            corner = QStringLiteral("#%1").arg(px, 8, 16, QLatin1Char('0')).toUpper();
        }
    }
    return QStringList{props.value("Id").toString(),
                       props.value("Title").toString(),
                       props.value("Category").toString(),
                       props.value("Status").toString(),
                       tipTitle,
                       QString(tipBody).replace('\n', QLatin1String("\\n")),
                       sizes.join(','),
                       corner}
        .join('|');
}

class Watcher;

// Reads the item again on each of its change signals.
class Reader : public QObject {
    Q_OBJECT
  public:
    explicit Reader(Watcher* w) : watcher_(w) {}
  public slots:
    void changed();

  private:
    Watcher* watcher_;
};

class Watcher : public QDBusVirtualObject {
  public:
    explicit Watcher(const QString& record) : record_(record) {
        record_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& bus) override {
        const QList<QVariant> args = msg.arguments();
        if (msg.member() == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
            item_ = args[0].toString();
            bus.send(msg.createReply());
            for (const char* change : {"NewIcon", "NewToolTip", "NewStatus"})
                QDBusConnection(bus).connect(item_, kItemPath, kItem, change, &reader_,
                                             SLOT(changed()));
            readItem();
        } else if (msg.member() == QLatin1String("ActivateItem")) {
            QDBusMessage activate =
                QDBusMessage::createMethodCall(item_, kItemPath, kItem, "Activate");
            activate << 0 << 0;
            bus.send(activate);
            bus.send(msg.createReply());
        } else {
            return false;
        }
        return true;
    }

    void readItem() {
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            item_, kItemPath, "org.freedesktop.DBus.Properties", "GetAll");
        getAll << kItem;
        auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(getAll));
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QVariantMap> reply = *w;
            QString line =
                reply.isError() ? "error|" + reply.error().message() : describe(reply.value());
            record_.write((line + '\n').toUtf8());
            w->deleteLater();
        });
    }

  private:
    Reader reader_{this};
    QFile record_;
    QString item_;
};

void Reader::changed() {
    watcher_->readItem();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject("/StatusNotifierWatcher", &watcher) ||
        !bus.registerService(kWatcher)) {
        std::fprintf(stderr, "fake_sni_watcher: cannot serve on the session bus\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "fake_sni_watcher.moc"
