#include "desktop/icon.h"

#include "desktop/badge.h"

namespace meshdeck::desktop {

QList<QImage> appIcon(const QString& appId, healthTone tone) {
    QList<QImage> sizes;
    for (int side : {32, 64, 128}) {
        QImage base(QStringLiteral(":/icons/%1-%2.png").arg(appId).arg(side));
        if (tone != toneOK && tone != toneWarn && tone != toneBad) {
            sizes << base;
            continue;
        }
        auto mark = tone == toneOK     ? BadgeMark::Check
                    : tone == toneWarn ? BadgeMark::Exclamation
                                       : BadgeMark::Cross;
        const healthTriple colours = healthColors(tone);
        sizes << withBadge(base, colours.badge, colours.badgeText, mark);
    }
    return sizes;
}

}  // namespace meshdeck::desktop
