#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include "views/health.h"

namespace meshdeck::desktop {

// The application icon (`appId`, from the program's resources) at the sizes a taskbar and
// a tray ask for, with `tone`'s mark in its corner; no mark while nothing is known.
QList<QImage> appIcon(const QString& appId, healthTone tone);

}  // namespace meshdeck::desktop
