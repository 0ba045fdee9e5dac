#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <string>

#include "ui/qt/painter.h"
#include "ui/qt/text.h"

namespace meshdeck::ui::qt {
namespace {

constexpr int kWidth = 220, kHeight = 60;

QImage draw(qreal scale, const std::function<void(QPainter&)>& paint) {
    QImage img(QSize(kWidth, kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return img;
}

// Where the ink is and how much of it (darkness summed over the device pixels).
struct ink {
    QRect box;
    double amount = 0;
};

ink inkOf(const QImage& img) {
    ink out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const int dark = 255 - qGray(img.pixel(x, y)); dark > 0) {
                out.box |= QRect(x, y, 1, 1);
                out.amount += dark;
            }
    return out;
}

void expectSameInk(const QImage& got, const QImage& want, double share, const std::string& what) {
    const ink g = inkOf(got), w = inkOf(want);
    ASSERT_GT(w.amount, 0) << what;
    EXPECT_LE(std::abs(g.box.left() - w.box.left()), 1) << what;
    EXPECT_LE(std::abs(g.box.top() - w.box.top()), 1) << what;
    EXPECT_LE(std::abs(g.box.right() - w.box.right()), 1) << what;
    EXPECT_LE(std::abs(g.box.bottom() - w.box.bottom()), 1) << what;
    EXPECT_NEAR(g.amount, w.amount, w.amount * share) << what;
}

TextBlock oneLine(const std::string& text, Font font) {
    QtTextMeasure measure;
    return measure.layout(text, font, kWidth, true);
}

// A line drawn from its kept glyphs sits where QPainter::drawText puts the same
// string at the same baseline, in its own font, Chinese from the fallback font
// included.
TEST(PainterPixels, TextLandsWhereDrawTextPutsIt) {
    const Color black{0, 0, 0, 255};
    for (qreal scale : {1.0, 2.0})
        for (const Font font : {Font{14, false}, Font{20, true}})
            for (const std::string text : {"host-1 · 100.64.0.1", "✓ 在线", "Tailscale"}) {
                const std::string what =
                    text + " " + std::to_string(font.size) + " ×" + std::to_string(scale);
                const TextBlock block = oneLine(text, font);
                ShapedLines lines;
                const QImage got = draw(scale, [&](QPainter& p) {
                    QtPainter(p, lines).text(Rect{10, 10, 200, 40}, block, font, black, false);
                });
                const QImage want = draw(scale, [&](QPainter& p) {
                    p.setFont(QtTextMeasure::qfont(font));
                    p.setPen(Qt::black);
                    p.drawText(QPointF(10, 10 + block.ascent), QString::fromStdString(text));
                });
                expectSameInk(got, want, 0.02, what);
            }
}

// Kept lines are told apart by their font, and one pushed out by newer ones is
// shaped again: each drawing matches the same line drawn with nothing kept.
TEST(PainterPixels, KeptLinesAreTheirOwnFontsAndSurviveBeingPushedOut) {
    const Color black{0, 0, 0, 255};
    auto drawn = [&](ShapedLines& lines, Font font) {
        return draw(1, [&](QPainter& p) {
            QtPainter(p, lines).text(Rect{10, 10, 200, 40}, oneLine("Overview", font), font, black,
                                     false);
        });
    };
    const Font regular{14, false}, bold{14, true}, large{20, false};
    ShapedLines fresh1, fresh2, fresh3;
    const QImage wantRegular = drawn(fresh1, regular), wantBold = drawn(fresh2, bold),
                 wantLarge = drawn(fresh3, large);
    ASSERT_NE(wantRegular, wantBold);

    ShapedLines kept;
    EXPECT_EQ(drawn(kept, regular), wantRegular);
    EXPECT_EQ(drawn(kept, bold), wantBold);
    EXPECT_EQ(drawn(kept, large), wantLarge);
    EXPECT_EQ(drawn(kept, regular), wantRegular);
    draw(1, [&](QPainter& p) {
        QtPainter painter(p, kept);
        for (int i = 0; i < 2000; ++i) {
            const std::string text = "host-" + std::to_string(i);
            painter.text(Rect{0, 0, 200, 20}, oneLine(text, regular), regular, black, false);
        }
    });
    EXPECT_EQ(drawn(kept, bold), wantBold);
    EXPECT_EQ(drawn(kept, regular), wantRegular);
}

// A rounded border covers what a pen of its width along the middle of it would:
// its box, and the area between the pen's outer edge and its inner one (whose
// corners are square once the radius is under half the pen), for thin and thick
// borders, a pill, a radius smaller than the border and a box too small to have
// an inside.
TEST(PainterPixels, RoundedBordersCoverWhatAPenAlongTheirMiddleCovers) {
    struct border {
        Rect r;
        float width, radius;
    };
    auto roundedArea = [](double w, double h, double radius) {
        return w <= 0 || h <= 0 ? 0 : w * h - (4 - std::numbers::pi) * radius * radius;
    };
    const Color black{0, 0, 0, 255};
    for (qreal scale : {1.0, 2.0})
        for (const border b : {border{{10, 10, 120, 30}, 1, 6}, border{{10, 10, 120, 30}, 2, 6},
                               border{{10, 10, 60, 20}, 1, 10}, border{{10, 10, 60, 20}, 2, 1.5},
                               border{{10, 10, 4, 4}, 2, 4}}) {
            const std::string what = std::to_string(b.r.w) + "×" + std::to_string(b.r.h) +
                                     " width " + std::to_string(b.width) + " radius " +
                                     std::to_string(b.radius) + " ×" + std::to_string(scale);
            ShapedLines lines;
            const QImage got = draw(scale, [&](QPainter& p) {
                QtPainter(p, lines).strokeRect(b.r, black, b.width, b.radius);
            });
            const double w = b.width, midW = b.r.w - w, midH = b.r.h - w;
            const double radius = std::clamp(b.radius - w / 2, 0.0, std::min(midW, midH) / 2);
            const double area = roundedArea(midW + w, midH + w, radius + w / 2) -
                                roundedArea(midW - w, midH - w, std::max(0.0, radius - w / 2));
            const ink i = inkOf(got);
            EXPECT_NEAR(i.amount / 255 / scale / scale, area, area * 0.03) << what;
            const QRect box(QPoint(int(b.r.x * scale), int(b.r.y * scale)),
                            QSize(int(b.r.w * scale), int(b.r.h * scale)));
            EXPECT_LE(std::abs(i.box.left() - box.left()), 1) << what;
            EXPECT_LE(std::abs(i.box.top() - box.top()), 1) << what;
            EXPECT_LE(std::abs(i.box.right() - box.right()), 1) << what;
            EXPECT_LE(std::abs(i.box.bottom() - box.bottom()), 1) << what;
        }
}

}  // namespace
}  // namespace meshdeck::ui::qt
