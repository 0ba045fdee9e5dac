#include <QImage>

#include <gtest/gtest.h>

#include <set>

#include "ui/qt/render.h"
#include "ui/qt/text.h"

namespace meshdeck::ui::qt {
namespace {

constexpr Color kViews = Color::hex(0x1D4ED8), kVisitors = Color::hex(0x8EA6EB);

QRgb rgb(Color c) {
    return qRgb(c.r, c.g, c.b);
}

// The chart drawn through Qt: its bars in their own colours with edges on whole device
// pixels, so that nothing between the bars is a blend, at 1× and at 2×.
TEST(BarsPixels, BarsAreSolidAndCrispAtOneAndTwoTimes) {
    const Theme theme = Theme::light();
    const BarChart chart{.bars = {{"12-10", 100, 40, false, ""}, {"12-11", 50, 25, true, ""}},
                         .color = kViews,
                         .innerColor = kVisitors};
    Rect bar, inner;
    for (qreal scale : {1.0, 2.0}) {
        QImage img = renderToImage(
            [&](Ctx& c) {
                c.column({.fill = true, .padding = 10},
                         [&] { c.bars(chart, {.fillWidth = true, .height = 96}); });
            },
            theme, 300, 120, scale);
        // The same layout as the image, read back from a frame of its own.
        QtTextMeasure measure;
        Frame frame(measure);
        frame.build(
            [&](Ctx& c) {
                c.column({.fill = true, .padding = 10},
                         [&] { c.bars(chart, {.fillWidth = true, .height = 96}); });
            },
            theme, 300, 120);
        for (const Node& n : frame.nodes())
            if (n.kind == Kind::Bars) {
                bar = n.bars->barRects[0];
                inner = n.bars->innerRects[0];
            }
        ASSERT_GT(bar.h, 40) << scale;
        auto at = [&](float x, float y) {
            return img.pixel(int(x * scale), int(y * scale)) & 0xFFFFFF;
        };
        EXPECT_EQ(at(bar.x + 1, bar.y + 1), rgb(kViews) & 0xFFFFFF) << scale;
        EXPECT_EQ(at(inner.x + inner.w / 2, inner.y + 1), rgb(kVisitors) & 0xFFFFFF) << scale;
        // Across the bars' height, every device pixel of a row is one of three colours.
        const float y = inner.y + 2;
        std::set<QRgb> seen;
        for (int x = int((bar.x - 4) * scale); x < int((bar.right() + 4) * scale); ++x)
            seen.insert(img.pixel(x, int(y * scale)) & 0xFFFFFF);
        EXPECT_EQ(seen, (std::set<QRgb>{rgb(theme.background) & 0xFFFFFF, rgb(kViews) & 0xFFFFFF,
                                        rgb(kVisitors) & 0xFFFFFF}))
            << scale;
    }
}

}  // namespace
}  // namespace meshdeck::ui::qt
