#pragma once

#include <QImage>

#include <functional>

#include "ui/frame.h"

namespace meshdeck::ui::qt {

// Builds, lays out and paints a view into an image, with no window (a QGuiApplication
// must exist; the offscreen platform serves).
// `interact`, when set, acts on the built frame first (opens a menu, types into it), which
// is then built again.
QImage renderToImage(const Frame::View& view, const Theme& theme, int width, int height,
                     qreal scale = 1.0, const std::function<void(Frame&)>& interact = {});

}  // namespace meshdeck::ui::qt
