/*
 * Paints a view offscreen in one pass: build the frame, let the caller act on it, rebuild, then
 * paint with a text cache that lasts for this call.
 */
#include "ui/qt/render.h"

#include <QPainter>

#include "ui/qt/painter.h"
#include "ui/qt/text.h"

namespace meshdeck::ui::qt {

QImage renderToImage(const Frame::View& view, const Theme& theme, int width, int height,
                     qreal scale, const std::function<void(Frame&)>& interact) {
    QtTextMeasure measure;
    Frame frame(measure);
    frame.build(view, theme, static_cast<float>(width), static_cast<float>(height));
    if (interact) {
        interact(frame);
        frame.build(view, theme, static_cast<float>(width), static_cast<float>(height));
    }
    // Layout stays in logical units while the pixels scale: 400 by 300 at scale 2 gives an 800 by
    // 600 image, still painted as 400 by 300.
    QImage image(QSize(width, height) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(theme.background.r, theme.background.g, theme.background.b));
    QPainter p(&image);
    ShapedLines lines;
    QtPainter painter(p, lines);
    frame.paint(painter);
    return image;
}

}  // namespace meshdeck::ui::qt
