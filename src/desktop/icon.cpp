#include "desktop/icon.h"

#include <QImageReader>

#include "desktop/badge.h"

namespace meshdeck::desktop {

namespace {

// Read as PNG, the format they are built in: a reader left to guess asks every image
// plugin installed (JPEG, GIF, ICO…), loading each into the process for nothing.
QImage builtInPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace

QList<QImage> appIcon(const QString& appId, healthTone tone) {
    QList<QImage> sizes;
    for (int side : {32, 64, 128}) {
        QImage base = builtInPng(QStringLiteral(":/icons/%1-%2.png").arg(appId).arg(side));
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
