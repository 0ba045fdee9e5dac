#include "shell/desktop.h"

#include <QIcon>
#include <QPixmap>

#include "desktop/icon.h"
#include "desktop/notifications.h"
#include "desktop/tray.h"
#include "shell/identity.h"

namespace meshdeck {

namespace {

void setWindowIcon(ui::qt::Window& window, const QList<QImage>& sizes) {
    QIcon icon;
    for (const QImage& image : sizes) icon.addPixmap(QPixmap::fromImage(image));
    window.setIcon(icon);
}

void bringUp(app& state, ui::qt::Window& window, std::optional<Screen> screen) {
    if (screen) {
        state.screen = *screen;
        window.contentChanged();
    }
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace

void connectDesktop(app& state, ui::qt::Window& window) {
    const QList<QImage> plain = desktop::appIcon(QString::fromUtf8(kAppId), toneNeutral);
    setWindowIcon(window, plain);
    auto* tray = new desktop::TrayItem(
        QString::fromUtf8(kAppId), QString::fromUtf8(kDisplayName),
        [&state, &window] { bringUp(state, window, std::nullopt); }, &window);
    state.showCards = [&window, tray,
                       last = healthTone(toneNeutral)](const cardStatuses& cards) mutable {
        const healthTone worst = worstTone(cards);
        if (worst != last) {
            const QList<QImage> icon = desktop::appIcon(QString::fromUtf8(kAppId), worst);
            setWindowIcon(window, icon);
            tray->setIcon(icon.mid(0, 2));
            last = worst;
        }
        tray->setToolTip(QString::fromStdString(cardsDigest(cards)));
        tray->setNeedsAttention(worst == toneBad);
    };
    tray->setIcon(plain.mid(0, 2));

    desktop::Notifier* notifier = nullptr;
    if (qEnvironmentVariable("MESHDECK_NOTIFY") != QLatin1String("0"))
        notifier = new desktop::Notifier(
            QString::fromUtf8(kDisplayName), QString::fromUtf8(kAppId),
            [&state, &window](int channel) {
                bringUp(state, window, screenOf(kServices[static_cast<std::size_t>(channel)]));
            },
            &window);
    // One notification channel per service, its index.
    state.notify = [notifier, &window](Service service, const notice& n) {
        if (notifier)
            notifier->show(static_cast<int>(indexOf(service)), QString::fromStdString(n.summary),
                           QString::fromStdString(n.body), n.critical);
        if (n.critical && !window.isActive()) window.alert(0);
    };
}

}  // namespace meshdeck
