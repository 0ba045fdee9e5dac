#include "ui/frame.h"

#include <gtest/gtest.h>

#include "ui/accessibility.h"

#include "support/fake_text.h"
#include "support/tree.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;
using testing::Tree;

// Members are declared in the order they depend on each other: the frame is constructed from the
// measure. ListTest inherits the helpers as well.
class FrameTest : public ::testing::Test {
  protected:
    void build(const Frame::View& view, float w = 400, float h = 300) {
        frame.build(view, theme, w, h);
    }
    const Node& node(const std::string& text) {
        // EXPECT does not stop the helper, so the index is clamped to 0 below: a missing text
        // reports a failure and returns the first node instead of indexing with a negative number.
        int i = Tree{frame.nodes()}.find(text);
        EXPECT_GE(i, 0) << text;
        return frame.nodes()[static_cast<std::size_t>(std::max(i, 0))];
    }
    // Presses and releases at the centre of the node. The view learns of the click in the next
    // build, so callers build afterwards.
    void clickAt(const Node& n) {
        float x = n.rect.x + n.rect.w / 2, y = n.rect.y + n.rect.h / 2;
        frame.pointerPress(x, y);
        frame.pointerRelease(x, y);
    }

    FakeTextMeasure measure;
    Frame frame{measure};
    Theme theme = Theme::light();
};

TEST_F(FrameTest, StacksHonourGapPaddingGrowAndAlignment) {
    // 14 px font: 7 px per character, 18 px per line.
    build([](Ctx& c) {
        c.column({.fill = true, .gap = 10, .padding = {5, 20}}, [&] {
            c.text("abcd");
            c.row({.gap = 8, .align = Align::Center}, [&] {
                c.text("left", {.grow = 1});
                c.text("big", {.fontSize = 28});
                c.text("end");
            });
            c.row({.align = Align::End}, [&] {
                c.text("x", {.padding = {0, 0, 6, 0}});
                c.text("tall", {.fontSize = 28});
            });
            c.column({.grow = 1, .center = true}, [&] { c.text("mid"); });
        });
    });
    EXPECT_EQ(node("abcd").rect.x, 20);
    EXPECT_EQ(node("abcd").rect.y, 5);
    // Four characters of 7 px.
    EXPECT_EQ(node("abcd").rect.w, 28);
    // The row spans the inner width; "left" grows to push the rest to the right edge.
    EXPECT_EQ(node("end").rect.right(), 380);
    // From the right edge at 380, "end" takes three characters or 21 px and the gap 8, which
    // leaves 351.
    EXPECT_EQ(node("big").rect.right(), 380 - 21 - 8);
    EXPECT_EQ(node("left").rect.x, 20);
    EXPECT_EQ(node("left").rect.right() + 8, node("big").rect.x);
    EXPECT_EQ(node("left").rect.y, 5 + 18 + 10 + (32 - 18) / 2);  // centred on the row
    // End alignment: bottoms line up, padding lifts "x" off the edge.
    EXPECT_EQ(node("x").rect.bottom(), node("tall").rect.bottom());
    // Padding counts as part of the node's own height.
    EXPECT_EQ(node("x").rect.h, 18 + 6);
    // The growing column takes the rest of the height and centres its child.
    const Node& mid = node("mid");
    // The parent is an index into the same node array.
    const Node& midCol = frame.nodes()[static_cast<std::size_t>(mid.parent)];
    // The window's 300 less the bottom padding of 5.
    EXPECT_EQ(midCol.rect.bottom(), 295);
    EXPECT_NEAR(mid.rect.y + mid.rect.h / 2, midCol.rect.y + midCol.rect.h / 2, 0.5);
    // The column runs from 20 to 380, so its middle is 200.
    EXPECT_NEAR(mid.rect.x + mid.rect.w / 2, 200, 0.5);
}

TEST_F(FrameTest, AColumnShortOfRoomShrinksWhatMayShrink) {
    // 14 px font: 18 px per line. Inside a filling column, as a screen is built.
    auto view = [](Ctx& c) {
        c.column({.fill = true}, [&] {
            c.text("top");
            c.box({.height = 96, .minHeight = 50});
            c.text("footer");
        });
    };
    // The content wants 18 + 96 + 18 = 132 in 100, so the box shrinks from 96 to 64, which is
    // still above its floor of 50.
    build(view, 400, 100);
    EXPECT_EQ(node("footer").rect.bottom(), 100);  // 96 gave up 32
    // Fitting 80 would need a box of 44. It stops at 50, and the column runs past the window to
    // 86.
    build(view, 400, 80);
    EXPECT_EQ(node("footer").rect.bottom(), 18 + 50 + 18);  // no smaller than its floor
    build(view, 400, 300);
    EXPECT_EQ(node("footer").rect.y, 18 + 96);  // with room, its own height
}

TEST_F(FrameTest, TextWrapsAtTheAvailableWidthAndSingleLineElides) {
    build([](Ctx& c) {
        c.column({.fill = true}, [&] {
            // 100 px hold 14 characters of 7 px. "one two three" has 13, and adding " four" would
            // make 18, so the line breaks there.
            c.text("one two three four five six", {.width = 100});
            c.text("a very long page label that does not fit", {.width = 100, .singleLine = true});
        });
    });
    const Node& wrapped = node("one two three four five six");
    EXPECT_EQ(wrapped.block.lines, (std::vector<std::string>{"one two three", "four five six"}));
    EXPECT_EQ(wrapped.rect.h, 36);
    // The node keeps the full text, by which it is found; the shortened form is in its block.
    const Node& elided = node("a very long page label that does not fit");
    ASSERT_EQ(elided.block.lines.size(), 1u);
    EXPECT_TRUE(elided.block.lines[0].ends_with("…"));
    EXPECT_LE(elided.block.width, 100);
}

TEST_F(FrameTest, AHugeTextIsLaidOutOnlyAsFarAsAnyWindowCanShow) {
    // A megabyte error text from a server: the measure sees a bounded, cut prefix.
    struct Recording final : TextMeasure {
        std::size_t longest = 0;
        TextBlock layout(std::string_view text, Font font, float maxW, bool single) override {
            longest = std::max(longest, text.size());
            if (text.size() > 4096) return {{""}, {0}};  // not laid out: the test fails fast
            return fake.layout(text, font, maxW, single);
        }
        FakeTextMeasure fake;
    } recording;
    // The fixture's frame uses the plain fake, so this test needs a frame of its own around the
    // recording measure.
    Frame bounded{recording};
    // The long run has no blank to break at, and it follows multi-byte characters, so the limit is
    // tested on text that is not plain ASCII throughout.
    const std::string huge = "错误 " + std::string(1 << 20, 'x');
    bounded.build(
        [&](Ctx& c) {
            c.column({.fill = true}, [&] {
                // Wrapped, single-line and rich text are each given the whole string, so the bound
                // has to hold for the three of them.
                c.text(huge);
                c.text(huge, {.singleLine = true});
                c.richText({{.text = huge}});
            });
        },
        theme, 400, 300);
    // Rules out passing the upper limit by measuring next to nothing.
    EXPECT_GT(recording.longest, 1000u);
    EXPECT_LE(recording.longest, 4096u);
    const Node& wrapped =
        bounded.nodes()[static_cast<std::size_t>(Tree{bounded.nodes()}.find(huge))];
    EXPECT_TRUE(wrapped.block.lines.back().ends_with("…"));
    // A reader is handed as much as is shown, not the megabyte.
    bounded.build([&](Ctx& c) { c.column({.fill = true, .pointer = true}, [&] { c.text(huge); }); },
                  theme, 400, 300);
    const AccessibleTree a = accessibleTree(bounded);
    ASSERT_FALSE(a.top.empty());
    EXPECT_LE(a.nodes[a.top[0]].name.size(), 4096u);
}

TEST_F(FrameTest, BidiControlsFromOutsideAreNotShown) {
    // A right-to-left override in a server's text would run the rest of the line backwards.
    const std::string evil = "x \u202Egnp.exe\u202C \u2067y\u2069\u200F";
    Frame f{measure};
    f.build([&](Ctx& c) { c.column({.fill = true}, [&] { c.text(evil); }); }, theme, 400, 300);
    const Node& shown = f.nodes()[static_cast<std::size_t>(Tree{f.nodes()}.find(evil))];
    // The five control characters are gone from the laid-out line and the blanks between the words
    // stay. The lookup above still uses the original string, which the node keeps.
    EXPECT_EQ(shown.block.lines.front(), "x gnp.exe y");
}

TEST_F(FrameTest, ClickRebuildsBeforeTheFrameIsShown) {
    // The view changes this while it is being built, after the card is already in the tree. That
    // pass therefore still holds the old screen, and a second one is needed.
    int screen = 0;
    int builds = 0;
    auto view = [&](Ctx& c) {
        ++builds;
        c.column({.fill = true}, [&] {
            if (screen == 0) {
                c.key("card");
                Ref card = c.column({.padding = 10, .pointer = true}, [&] { c.text("Card"); });
                if (c.clicked(card)) screen = 1;
            } else {
                c.key("back");
                if (c.button("‹ Overview")) screen = 0;
                c.text("Detail");
            }
        });
    };
    build(view);
    EXPECT_EQ(frame.buildsInLastFrame(), 1);
    clickAt(node("Card"));
    // A move between the click and the build must not lose the click.
    frame.pointerMove(5, 5);
    build(view);
    EXPECT_EQ(screen, 1);
    EXPECT_EQ(frame.buildsInLastFrame(), 2);  // the click's build, then the new screen's
    EXPECT_TRUE(Tree{frame.nodes()}.has("Detail"));

    // A press on one element and a release on another is no click.
    const Node back = node("‹ Overview");
    // The release falls on the empty lower right corner, outside the button.
    frame.pointerPress(back.rect.x + 1, back.rect.y + 1);
    frame.pointerRelease(390, 290);
    build(view);
    EXPECT_EQ(screen, 1);

    clickAt(node("‹ Overview"));
    build(view);
    EXPECT_EQ(screen, 0);
    EXPECT_TRUE(Tree{frame.nodes()}.has("Card"));

    // A click nobody asks for is dropped after the build.
    frame.click(12345);
    build(view);
    // A single build shows that an unclaimed click does not cause a second pass.
    EXPECT_EQ(frame.buildsInLastFrame(), 1);
}

// A text style gives its size and weight; the muted caption its theme's muted colour, light
// or dark, unless the text sets its own.
TEST(TextStyles, TakeTheirThemesColourAndYieldToTheTextsOwn) {
    for (const Theme& t : {Theme::light(), Theme::darkTheme()}) {
        const Style muted = styled(t.mutedCaption, {.grow = 1});
        EXPECT_EQ(muted.fontSize, 11);
        EXPECT_FALSE(muted.bold);
        EXPECT_EQ(muted.color, t.muted);
        EXPECT_EQ(muted.grow, 1);
        EXPECT_EQ(styled(t.mutedCaption, {.color = t.warning}).color, t.warning);
        const Style title = styled(t.title);
        EXPECT_EQ(title.fontSize, 18);
        EXPECT_TRUE(title.bold);
        EXPECT_FALSE(title.color);  // the theme's text colour
    }
}

// The build's clock is read once a frame: the click's build and the new screen's see one
// time, whatever the clock does meanwhile, and the next frame reads it again.
TEST_F(FrameTest, EveryBuildOfAFrameSeesOneClock) {
    Time clock = *parseRFC3339("2026-03-01T00:00:00Z");
    const Time first = clock;
    ScopedNow ticking([&] {
        const Time at = clock;
        clock = addDuration(clock, std::chrono::seconds(1));
        return at;
    });
    bool opened = false;
    std::vector<Time> seen;
    auto view = [&](Ctx& c) {
        seen.push_back(c.now());
        c.key("card");
        if (c.clicked(c.column({.padding = 10, .pointer = true}, [&] { c.text("Card"); })))
            opened = true;
    };
    build(view);
    clickAt(node("Card"));
    seen.clear();
    build(view);
    ASSERT_TRUE(opened);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], addDuration(first, std::chrono::seconds(1)));
    EXPECT_EQ(seen[1], seen[0]);
    build(view);
    EXPECT_EQ(seen.back(), addDuration(first, std::chrono::seconds(2)));
}

TEST_F(FrameTest, KeyboardMovesFocusAndActivates) {
    std::vector<std::string> pressed;
    auto view = [&](Ctx& c) {
        c.column({.fill = true, .gap = 4}, [&] {
            for (const char* label : {"One", "Two", "Three"}) {
                c.key(label);
                if (c.button(label)) pressed.push_back(label);
            }
        });
    };
    build(view);
    // Moving the focus changes the drawing alone, so a repaint is enough. Enter below reports
    // Rebuild because the view has to run to see the press.
    EXPECT_EQ(frame.key(Key::Tab), Change::Repaint);
    frame.key(Key::Tab);
    EXPECT_EQ(frame.key(Key::Enter), Change::Rebuild);
    build(view);
    // The focus is on "Two", so the first step back gives "One" and the second wraps round to
    // "Three".
    frame.key(Key::Backtab);
    frame.key(Key::Backtab);  // wraps to the last
    frame.key(Key::Space);
    build(view);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Two", "Three"}));
}

struct Rows {
    std::vector<std::string> ids;
};

// Rows and scroll state are members, so they last from build to build, while the view makes a
// fresh snapshot of the rows each time it runs.
class ListTest : public FrameTest {
  protected:
    void SetUp() override {
        for (int i = 0; i < 2000; ++i) rows.ids.push_back("peer-" + std::to_string(i));
    }
    Frame::View view() {
        return [this](Ctx& c) {
            // The key function stays in the list state after the view has returned. Sharing
            // ownership of the snapshot keeps the ids alive for it, and keys and row contents come
            // from the same set of rows.
            auto copy = std::make_shared<Rows>(rows);
            state.setRowKey([copy](int i) -> RowKey {
                // An index outside the snapshot gets a number as its key, which cannot equal the
                // string key of a real row.
                if (i < 0 || i >= static_cast<int>(copy->ids.size())) return std::int64_t{i};
                return copy->ids[static_cast<std::size_t>(i)];
            });
            c.column({.fill = true}, [&] {
                c.text("Header");
                c.list(
                    state, static_cast<int>(copy->ids.size()),
                    [copy](Ctx& c, int i) {
                        c.key(copy->ids[static_cast<std::size_t>(i)]);
                        // One pixel of padding above and below the 18 px line makes the row 20 px
                        // high.
                        c.column({.padding = 1},
                                 [&] { c.text(copy->ids[static_cast<std::size_t>(i)]); });
                    },
                    [&] {
                        if (copy->ids.empty()) c.text("nothing here");
                    },
                    {.grow = 1});
            });
        };
    }
    int rowsBuilt() const {
        int n = 0;
        // Rows named "new-" are not counted.
        for (const auto& node : frame.nodes()) n += node.text.starts_with("peer-");
        return n;
    }
    std::string firstVisible() const {
        const auto& nodes = frame.nodes();
        int list = Tree{nodes}.findKind(Kind::List);
        float top = nodes[static_cast<std::size_t>(list)].rect.y;
        for (const auto& n : nodes)
            if ((n.text.starts_with("peer-") || n.text.starts_with("new-")) &&
                n.rect.bottom() > top)
                return n.text;
        return "";
    }

    Rows rows;
    ListState state;
};

TEST_F(ListTest, BuildsOnlyTheVisibleRowsAndKeepsItsAnchor) {
    build(view(), 400, 300);  // 20 px rows under an 18 px header: 15 rows show
    EXPECT_EQ(rowsBuilt(), 15);
    EXPECT_EQ(firstVisible(), "peer-0");

    // Scrolls 10005 px, which is 500 whole rows and 5 px into the next. That is why the anchor is
    // "peer-500" and the offset 5.
    frame.wheel(200, 100, 20 * 500 + 5);
    build(view(), 400, 300);
    EXPECT_EQ(firstVisible(), "peer-500");
    EXPECT_LE(rowsBuilt(), 16);

    // Rows inserted above the view do not move it.
    for (int i = 0; i < 10; ++i) rows.ids.insert(rows.ids.begin(), "new-" + std::to_string(i));
    build(view(), 400, 300);
    EXPECT_EQ(firstVisible(), "peer-500");
    EXPECT_EQ(state.anchor(), RowKey{std::string("peer-500")});
    EXPECT_EQ(state.offset(), 5);

    // Scrolling past the end stops at the last row; Home goes back to the top.
    frame.key(Key::End);
    build(view(), 400, 300);
    frame.wheel(200, 100, 100000);
    build(view(), 400, 300);
    const auto& nodes = frame.nodes();
    int last = Tree{nodes}.find("peer-1999");
    ASSERT_GE(last, 0);
    EXPECT_EQ(nodes[static_cast<std::size_t>(last)].rect.bottom(), 299);  // inside 1 px padding
    frame.key(Key::Home);
    build(view(), 400, 300);
    // The last id inserted at the front is the first row.
    EXPECT_EQ(firstVisible(), "new-9");
}

TEST_F(ListTest, ScrollbarDragsAndEmptyListShowsItsAfterContent) {
    build(view(), 400, 300);
    int list = Tree{frame.nodes()}.findKind(Kind::List);
    // Copied, because the node it comes from is replaced by the build after the drag.
    Rect thumb = frame.nodes()[static_cast<std::size_t>(list)].scrollbarThumb;
    ASSERT_GT(thumb.h, 0);
    frame.pointerPress(thumb.x + 2, thumb.y + 2);
    // The list is 282 px high, so 282 less the thumb's height is the thumb's whole travel. Half of
    // it scrolls half of 40000 - 282, or 19859 px, which lands in row 992, within the tolerance of
    // 10 around 1000.
    frame.pointerMove(thumb.x + 2, thumb.y + 2 + (282 - thumb.h) / 2);  // half way down
    frame.pointerRelease(thumb.x + 2, 150);
    build(view(), 400, 300);
    std::string first = firstVisible();
    // Skips the five characters of "peer-" to read the number.
    int index = std::stoi(first.substr(5));
    EXPECT_NEAR(index, 1000, 10) << first;

    // The list is emptied while scrolled half way down, so the old scroll position must not hide
    // the message.
    rows.ids.clear();
    build(view(), 400, 300);
    const Node& empty = node("nothing here");
    EXPECT_EQ(rowsBuilt(), 0);
    EXPECT_GT(empty.rect.w, 0);
}

}  // namespace
}  // namespace meshdeck::ui
