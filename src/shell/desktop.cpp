#include "shell/desktop.h"

#include <QIcon>
#include <QPixmap>

#include "shell/identity.h"
#include "ui/qt/badge.h"
#include "ui/qt/notifications.h"
#include "ui/qt/tray.h"

namespace meshdeck {

namespace {

// The application icon at the sizes a taskbar and a tray ask for, with `tone`'s mark; no
// mark while nothing is known.
QList<QImage> appIcon(healthTone tone) {
    QList<QImage> sizes;
    for (int side : {32, 64, 128}) {
        QImage base(QStringLiteral(":/icons/%1-%2.png").arg(QString::fromUtf8(kAppId)).arg(side));
        if (tone != toneOK && tone != toneWarn && tone != toneBad) {
            sizes << base;
            continue;
        }
        auto mark = tone == toneOK     ? ui::qt::BadgeMark::Check
                    : tone == toneWarn ? ui::qt::BadgeMark::Exclamation
                                       : ui::qt::BadgeMark::Cross;
        const healthTriple colours = healthColors(tone);
        sizes << ui::qt::withBadge(base, colours.badge, colours.badgeText, mark);
    }
    return sizes;
}

void setWindowIcon(ui::qt::Window& window, const QList<QImage>& sizes) {
    QIcon icon;
    for (const QImage& image : sizes) icon.addPixmap(QPixmap::fromImage(image));
    window.setIcon(icon);
}

void bringUp(app& state, ui::qt::Window& window, int screen) {
    if (screen >= 0) {
        state.screen = screen;
        window.contentChanged();
    }
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace

void connectDesktop(app& state, ui::qt::Window& window) {
    const QList<QImage> plain = appIcon(toneNeutral);
    setWindowIcon(window, plain);
    auto* tray = new ui::qt::TrayItem(
        QString::fromUtf8(kAppId), QString::fromUtf8(kDisplayName),
        [&state, &window] { bringUp(state, window, -1); }, &window);
    state.showCards = [&window, tray,
                       last = healthTone(toneNeutral)](const cardStatuses& cards) mutable {
        const healthTone worst = worstTone(cards);
        if (worst != last) {
            const QList<QImage> icon = appIcon(worst);
            setWindowIcon(window, icon);
            tray->setIcon(icon.mid(0, 2));
            last = worst;
        }
        tray->setToolTip(QString::fromStdString(cardsDigest(cards)));
        tray->setNeedsAttention(worst == toneBad);
    };
    tray->setIcon(plain.mid(0, 2));

    ui::qt::Notifier* notifier = nullptr;
    if (qEnvironmentVariable("MESHDECK_NOTIFY") != QLatin1String("0"))
        notifier = new ui::qt::Notifier(
            QString::fromUtf8(kDisplayName), QString::fromUtf8(kAppId),
            [&state, &window](int service) { bringUp(state, window, service + 1); }, &window);
    state.notify = [notifier, &window](int service, const notice& n) {
        if (notifier)
            notifier->show(service, QString::fromStdString(n.summary),
                           QString::fromStdString(n.body), n.critical);
        if (n.critical && !window.isActive()) window.alert(0);
    };
}

}  // namespace meshdeck
