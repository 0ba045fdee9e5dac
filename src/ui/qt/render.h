#pragma once

#include <QImage>

#include "ui/frame.h"

namespace meshdeck::ui::qt {

// Builds, lays out and paints a view into an image, with no window (a QGuiApplication
// must exist; the offscreen platform serves).
QImage renderToImage(const Frame::View& view, const Theme& theme, int width, int height,
                     qreal scale = 1.0);

}  // namespace meshdeck::ui::qt
