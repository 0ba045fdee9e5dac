#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/fake_text.h"
#include "ui/accessibility.h"
#include "ui/frame.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;

// Keeps the texts drawn, so that a test can see whether a tip was painted.
struct TextRecorder final : Painter {
    std::vector<std::string> texts;
    void fillRect(const Rect&, Color, float) override {}
    void strokeRect(const Rect&, Color, float, float) override {}
    // A block is stored line by line, so a text that wrapped would appear as several entries and
    // not match a search for the whole.
    void text(const Rect&, const TextBlock& b, Font, Color, bool) override {
        for (const auto& line : b.lines) texts.push_back(line);
    }
    void pushClip(const Rect&) override {}
    void popClip() override {}
};

// Owns the measure and the frame for one test. The measure is declared first because the frame is
// constructed from it.
class BarsTest : public ::testing::Test {
  protected:
    // The returned reference points into the frame's nodes, so read it before building again. The
    // bars are captured by value and copied into the chart on each run of the view, which keeps
    // the view repeatable.
    const BarsPart& build(std::vector<Bar> bars) {
        frame.build(
            [bars](Ctx& c) {
                c.column({.fill = true, .padding = 10}, [&] {
                    c.text("above");
                    c.bars(BarChart{.bars = bars,
                                    .emptyText = "no daily figures",
                                    .name = "Page views by day: …",
                                    .description = "Visitors…"},
                           {.height = 96});
                });
            },
            Theme::light(), 400, 300);
        return *chartNode().bars;
    }
    const Node& chartNode() const {
        for (const Node& n : frame.nodes())
            if (n.kind == Kind::Bars) return n;
        // There is no node to return a reference to, so a missing chart ends the test with an
        // exception.
        throw std::logic_error("no chart");
    }
    std::vector<std::string> painted() const {
        TextRecorder r;
        frame.paint(r);
        return r.texts;
    }

    FakeTextMeasure measure;
    Frame frame{measure};
};

Bar bar(const char* label, std::int64_t value, std::int64_t inner = 0) {
    return Bar{.label = label,
               .value = value,
               .inner = inner,
               .tip = std::string(label) + " · " + std::to_string(value) + " views"};
}

TEST_F(BarsTest, BarsShareOneScaleOnABaselineWithTheirLabelsUnder) {
    // The values are picked against the highest, 20: a half, the full height, zero, a tie for the
    // highest, and a quarter.
    const BarsPart& p =
        build({bar("a", 10, 5), bar("b", 20, 10), bar("c", 0), bar("d", 20, 20), bar("e", 5)});
    const Node& chart = chartNode();
    EXPECT_EQ(chart.rect.h, 96);
    // The window's 400 less 10 of padding on either side.
    EXPECT_EQ(chart.rect.w, 380);
    ASSERT_EQ(p.barRects.size(), 5u);
    const float full = p.barRects[1].h;
    // Guards the comparisons below: with a full height of 0 they would hold without proving
    // anything.
    EXPECT_GT(full, 40);
    EXPECT_EQ(p.barRects[3].h, full);                  // equal values, equal bars
    // Heights are whole pixels, so the expected half is rounded too: a full height of 61 would
    // give 30.5 and so 31.
    EXPECT_EQ(p.barRects[0].h, std::round(full / 2));  // proportional
    EXPECT_EQ(p.barRects[4].h, std::round(full / 4));
    EXPECT_EQ(p.barRects[2].h, 0);  // zero draws nothing above the baseline
    // Inner bars use the same scale as the outer ones: here both values are 20, so both reach the
    // full height.
    EXPECT_EQ(p.innerRects[3].h, full);
    for (std::size_t k = 0; k < 5; ++k) {
        const Rect &b = p.barRects[k], &in = p.innerRects[k], &label = p.labelRects[k];
        EXPECT_EQ(b.bottom(), p.baseline.y);
        EXPECT_EQ(in.bottom(), p.baseline.y);
        EXPECT_LT(in.w, b.w);  // the visitors inside the page views
        EXPECT_NEAR(in.x + in.w / 2, b.x + b.w / 2, 1);
        EXPECT_NEAR(label.x + label.w / 2, b.x + b.w / 2, 1);  // each label under its bar
        EXPECT_GE(label.y, p.baseline.bottom());
        EXPECT_LE(label.bottom(), chart.rect.bottom());
        // The first bar has no left neighbour to compare with.
        if (k) {
            EXPECT_GT(b.x, p.barRects[k - 1].right());  // left to right, apart
        }
        // Whole pixels, so that edges are crisp at 1× and 2×.
        EXPECT_EQ(b.x, std::round(b.x));
        EXPECT_EQ(b.h, std::round(b.h));
    }
    // The first of the highest is written over its bar, inside the chart.
    EXPECT_EQ(p.peak, 1);
    EXPECT_EQ(p.peakBlock.lines, std::vector<std::string>{"20"});
    EXPECT_EQ(p.peakRect.bottom(), p.barRects[1].y);
    EXPECT_GE(p.peakRect.y, chart.rect.y);
}

TEST_F(BarsTest, AllZeroOrNoBarsKeepTheFrameAndItsHeight) {
    const BarsPart& zeros = build({bar("a", 0), bar("b", 0)});
    // With no value above zero there is no peak to label, which -1 stands for.
    EXPECT_EQ(zeros.peak, -1);
    EXPECT_EQ(zeros.barRects[0].h, 0);
    EXPECT_EQ(chartNode().rect.h, 96);

    const BarsPart& none = build({});
    EXPECT_EQ(chartNode().rect.h, 96);
    // Bars become children of the chart, so without bars it has none.
    EXPECT_TRUE(chartNode().children.empty());
    // The comparison is exact, so it also shows that no bar label, peak value or tip is drawn
    // beside the message.
    EXPECT_EQ(painted(), (std::vector<std::string>{"above", "no daily figures"}));
    const Rect& r = chartNode().rect;
    EXPECT_NEAR(none.emptyRect.x + none.emptyRect.w / 2, r.x + r.w / 2, 1);  // centred
    EXPECT_NEAR(none.emptyRect.y + none.emptyRect.h / 2, r.y + r.h / 2, 1);
}

TEST_F(BarsTest, HoverOrFocusOnABarShowsItsTip) {
    const BarsPart& p = build({bar("a", 10), bar("b", 20), bar("c", 1)});
    // Paints afresh on each call, so it reports the state after the latest pointer or key event.
    auto tipShown = [&](const std::string& tip) {
        auto texts = painted();
        return std::find(texts.begin(), texts.end(), tip) != texts.end();
    };
    EXPECT_FALSE(tipShown("a · 10 views"));
    // A short bar is found by its whole column, not only by its few pixels.
    const Rect& c = p.barRects[2];
    // Five pixels below the chart's top is far above this bar, whose value of 1 against 20 gives
    // it a twentieth of the full height.
    frame.pointerMove(c.x + c.w / 2, chartNode().rect.y + 5);
    EXPECT_TRUE(tipShown("c · 1 views"));
    frame.pointerLeave();
    EXPECT_FALSE(tipShown("c · 1 views"));

    // The pointer has left by now, so the tips that follow come from focus alone.
    frame.key(Key::Tab);  // each bar is a stop, in order
    EXPECT_TRUE(tipShown("a · 10 views"));
    frame.key(Key::Tab);
    EXPECT_TRUE(tipShown("b · 20 views"));
    EXPECT_FALSE(tipShown("a · 10 views"));
}

// A tip holds a server's words (a page, a verdict's label): shown as every other text is.
TEST_F(BarsTest, ATipLeavesOutBidiControls) {
    build({Bar{.label = "a", .value = 1, .tip = "\u202eswon\u202c · 1 views"}});
    frame.key(Key::Tab);
    const auto texts = painted();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "swon · 1 views"), texts.end());
}

TEST_F(BarsTest, AReaderHearsOneChartByItsName) {
    build({bar("a", 10), bar("b", 20)});
    AccessibleTree tree = accessibleTree(frame);
    // The text "above" comes first, the chart second.
    ASSERT_EQ(tree.top.size(), 2u);
    const AccessibleNode& chart = tree.nodes[static_cast<std::size_t>(tree.top[1])];
    EXPECT_EQ(chart.role, Role::Chart);
    EXPECT_EQ(chart.name, "Page views by day: …");
    EXPECT_EQ(chart.description, "Visitors…");
    EXPECT_TRUE(chart.children.empty());  // the bars are not buttons to a reader
}

// The history strip: one Tab stop whose segments are chosen with Left and Right, a tip
// for the segment under the pointer, one element for a reader.
TEST_F(BarsTest, AStripTellsOfOneSegmentAtATime) {
    const auto buildStrip = [&] {
        frame.build(
            [](Ctx& c) {
                c.column({.fill = true, .padding = 10}, [&] {
                    Strip s{.name = "Last 24 hours: 50.0 % up, 1 incident"};
                    s.segments = {{std::nullopt}, {Color::hex(0x1D4ED8)}, {Color::hex(0x1E293B)}};
                    s.tip = [](int k) {
                        return std::vector<std::string>{"first", "second", "third"}.at(
                            static_cast<std::size_t>(k));
                    };
                    c.strip(std::move(s), {.height = 10});
                });
            },
            Theme::light(), 400, 300);
    };
    buildStrip();
    const Node* strip = nullptr;
    for (const Node& n : frame.nodes())
        if (n.kind == Kind::Strip) strip = &n;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->rect.h, 10);
    const auto& rects = strip->strip->rects;
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_GE(rects[1].x, rects[0].right());  // side by side, the width shared
    EXPECT_NEAR(rects[2].right(), strip->rect.right(), 2);
    auto shown = [&] {
        std::vector<std::string> tips;
        for (const auto& t : painted())
            if (t == "first" || t == "second" || t == "third") tips.push_back(t);
        return tips;
    };
    EXPECT_TRUE(shown().empty());
    frame.pointerMove(rects[1].x + 1, strip->rect.y + 5);
    EXPECT_EQ(shown(), std::vector<std::string>{"second"});
    frame.pointerMove(rects[0].x + 1, strip->rect.y + 5);
    EXPECT_EQ(shown(), std::vector<std::string>{"first"});
    frame.pointerLeave();

    frame.key(Key::Tab);  // the newest first
    EXPECT_EQ(shown(), std::vector<std::string>{"third"});
    frame.key(Key::Left);
    frame.key(Key::Left);
    frame.key(Key::Left);  // and no further than the oldest
    EXPECT_EQ(shown(), std::vector<std::string>{"first"});
    buildStrip();  // the choice outlives a build
    EXPECT_EQ(shown(), std::vector<std::string>{"first"});

    const AccessibleTree tree = accessibleTree(frame);
    int charts = 0;
    for (const auto& n : tree.nodes)
        charts += n.role == Role::Chart && n.name == "Last 24 hours: 50.0 % up, 1 incident";
    EXPECT_EQ(charts, 1);
}

}  // namespace
}  // namespace meshdeck::ui
