// Room: columns that scroll when their content is taller, rows that wrap, texts that break
// between their " · " pieces, a capped width, and labels that keep their width.
#include <gtest/gtest.h>

#include "ui/frame.h"

#include "support/fake_text.h"
#include "support/tree.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;
using testing::Tree;

class RoomTest : public ::testing::Test {
  protected:
    void build(const Frame::View& view, float w, float h) { frame.build(view, theme, w, h); }
    const Node& node(const std::string& text) {
        int i = Tree{frame.nodes()}.find(text);
        EXPECT_GE(i, 0) << text;
        return frame.nodes()[static_cast<std::size_t>(std::max(i, 0))];
    }
    const Node& scroller() {
        for (const Node& n : frame.nodes())
            if (n.style.scroll) return n;
        ADD_FAILURE() << "no scrolling column";
        return frame.nodes().front();
    }

    FakeTextMeasure measure;
    Frame frame{measure};
    Theme theme = Theme::light();
    ListState list;
};

// A screen as the app lays one out: ten 18 px lines, a growing list of 40 rows of 18 px
// and a footer pinned under the scrolling part.
void screen(Ctx& c, ListState& list) {
    c.column({.fill = true}, [&] {
        c.column({.fill = true, .scroll = true}, [&] {
            for (int i = 0; i < 10; ++i) c.text("line " + std::to_string(i));
            c.list(list, 40, [](Ctx& c, int i) { c.text("row " + std::to_string(i)); }, {},
                   {.grow = 1});
            c.key("last");
            c.button("last");
        });
        c.text("footer");
    });
}

TEST_F(RoomTest, AColumnScrollsAsAWholeOnlyWhenItsContentIsTaller) {
    // Tall enough: nothing scrolls but the list, which takes the room left.
    build([&](Ctx& c) { screen(c, list); }, 300, 600);
    EXPECT_EQ(scroller().scrollbarThumb.h, 0);
    EXPECT_EQ(node("footer").rect.bottom(), 600);
    const Node& last = node("last");
    EXPECT_EQ(last.rect.bottom(), 600 - 18);
    // 10 lines, the button (28 px), the footer: the list has the rest.
    EXPECT_EQ(list.viewportHeight(), 600 - 180 - 28 - 18);

    // Short: the list keeps 160 (its floor), the column scrolls, the footer stays pinned.
    build([&](Ctx& c) { screen(c, list); }, 300, 200);
    EXPECT_EQ(list.viewportHeight(), 160);
    const Node& s = scroller();
    EXPECT_EQ(s.rect.h, 200 - 18);
    EXPECT_GT(s.scrollbarThumb.h, 0);
    EXPECT_EQ(node("footer").rect.bottom(), 200);
    EXPECT_GT(node("last").rect.y, s.rect.bottom());  // below the fold, not squeezed

    // The wheel over a list that shows all of itself would scroll it; over the column's
    // lines it scrolls the column, held to its content's end.
    const Rect line = node("line 0").rect;
    EXPECT_EQ(frame.wheel(line.x + 1, line.y + 1, 10000), Change::Rebuild);
    build([&](Ctx& c) { screen(c, list); }, 300, 200);
    EXPECT_EQ(node("last").rect.bottom(), scroller().rect.bottom());
    // Painted and hit inside the column's view only.
    EXPECT_LE(node("line 0").clip.bottom(), scroller().rect.bottom());
}

TEST_F(RoomTest, PageKeysScrollTheColumnWhenNoListHasMoreToShow) {
    auto view = [](Ctx& c) {
        c.column({.fill = true, .scroll = true}, [&] {
            for (int i = 0; i < 30; ++i) c.text("line " + std::to_string(i));
        });
    };
    build(view, 300, 180);  // 10 of 30 lines
    EXPECT_EQ(frame.key(Key::End), Change::Rebuild);
    build(view, 300, 180);
    EXPECT_EQ(node("line 29").rect.bottom(), 180);
    frame.key(Key::PageUp);  // 0.9 of the view
    build(view, 300, 180);
    EXPECT_EQ(node("line 29").rect.bottom(), 180 + 162);
    frame.key(Key::Home);
    build(view, 300, 180);
    EXPECT_EQ(node("line 0").rect.y, 0);
}

TEST_F(RoomTest, TabBringsTheFocusIntoViewAndKeepsItThereAsContentGrowsAbove) {
    bool more = false;
    auto view = [&](Ctx& c) {
        c.column({.fill = true, .scroll = true}, [&] {
            c.key("first");
            c.button("first");
            if (more)
                for (int i = 0; i < 10; ++i) c.text("added " + std::to_string(i));
            for (int i = 0; i < 10; ++i) c.text("line " + std::to_string(i));
            c.key("field");
            std::string text;
            c.textField(text, "field");
        });
    };
    build(view, 300, 150);
    frame.key(Key::Tab);                              // "first"
    EXPECT_EQ(frame.key(Key::Tab), Change::Rebuild);  // the field, below the fold
    build(view, 300, 150);
    const Node* field = nullptr;
    for (const Node& n : frame.nodes())
        if (n.kind == Kind::TextField) field = &n;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(frame.focused(), field->id);
    EXPECT_LE(field->rect.bottom(), 150);
    EXPECT_GE(field->rect.y, 0);

    // Ten more lines above it (a check's answer): the next frame still shows it.
    more = true;
    build(view, 300, 150);
    for (const Node& n : frame.nodes())
        if (n.kind == Kind::TextField) field = &n;
    EXPECT_LE(field->rect.bottom(), 150);
    EXPECT_GE(field->rect.y, 0);

    // Scrolled away by the pointer, it is left where the pointer put it.
    frame.wheel(10, 10, -1000);
    build(view, 300, 150);
    EXPECT_EQ(node("first").rect.y, 0);
}

TEST_F(RoomTest, AWrappingRowMovesWhatDoesNotFitToANextLine) {
    // 14 px font: 7 px a character; buttons 12 px padding each side, 28 px tall.
    auto view = [](Ctx& c) {
        c.column({.fill = true}, [&] {
            c.row({.gap = 8, .align = Align::Center, .wrap = true}, [&] {
                c.text("Title", {.grow = 1});
                c.button("Check");   // 59
                c.button("Save");    // 52
                c.button("Cancel");  // 66
            });
            c.text("after");
        });
    };
    build(view, 400, 300);  // one line: the title grows to push the buttons right
    EXPECT_EQ(node("Cancel").rect.right(), 400);
    EXPECT_EQ(node("Check").rect.y, node("Cancel").rect.y);
    EXPECT_EQ(node("Title").rect.w, 400 - 59 - 52 - 66 - 3 * 8);

    build(view, 160, 300);  // "Title" and "Check" fit (35 + 8 + 59), then "Save" does not
    EXPECT_EQ(node("Title").rect.y, node("Check").rect.y + (28 - 18) / 2);
    EXPECT_EQ(node("Save").rect.x, 0);
    EXPECT_EQ(node("Save").rect.y, node("Check").rect.bottom() + 8);
    EXPECT_EQ(node("Cancel").rect.y, node("Save").rect.y);
    EXPECT_EQ(node("Cancel").rect.w, 66);  // as wide as its label, never squeezed
    EXPECT_EQ(node("after").rect.y, node("Cancel").rect.bottom());
}

TEST_F(RoomTest, PiecesBreakBetweenTheirSeparatorsOnly) {
    // 11 px font: 5.5 px a character.
    const std::string meta = "100.64.0.9 · linux · online · key expires in 6 d";
    build(
        [&](Ctx& c) {
            c.column({.fill = true}, [&] { c.text(meta, {.fontSize = 11, .pieces = true}); });
        },
        140, 300);  // 25 characters a line
    EXPECT_EQ(node(meta).block.lines,
              (std::vector<std::string>{"100.64.0.9 · linux ·", "online ·", "key expires in 6 d"}));
    EXPECT_EQ(node(meta).rect.h, 3 * 15);
    for (float w : node(meta).block.lineWidths) EXPECT_LE(w, 140);
    // A piece wider than the line alone wraps as text does.
    build(
        [&](Ctx& c) {
            c.column({.fill = true}, [&] { c.text(meta, {.fontSize = 11, .pieces = true}); });
        },
        80, 300);
    EXPECT_EQ(node(meta).block.lines.back(), "6 d");
}

TEST_F(RoomTest, AColumnStopsGrowingAtItsWidthAndStaysCentred) {
    auto view = [](Ctx& c) {
        c.column({.fill = true, .scroll = true}, [&] {
            c.column({.fill = true, .maxWidth = 720}, [&] {
                c.row({.gap = 8}, [&] {
                    c.text("label", {.grow = 1});
                    c.badge("✓ OK", Color{}, Color{});
                });
            });
        });
    };
    build(view, 1280, 900);
    const Node& column = frame.nodes()[static_cast<std::size_t>(
        frame.nodes()[static_cast<std::size_t>(node("label").parent)].parent)];
    EXPECT_EQ(column.rect.w, 720);
    EXPECT_EQ(column.rect.x, (1280 - 720) / 2);
    EXPECT_EQ(node("✓ OK").rect.right(), 1280 - (1280 - 720) / 2);
    build(view, 400, 300);  // narrower: the whole width
    EXPECT_EQ(node("✓ OK").rect.right(), 400);
}

TEST_F(RoomTest, AButtonKeepsTheWidthOfItsWidestLabel) {
    bool shown = false;
    auto view = [&](Ctx& c) {
        c.row({.gap = 8}, [&] {
            c.reserveWidth({"✓ User"});
            c.button(shown ? "✓ User" : "User");
            c.reserveWidth({"Checking…", "Check"});
            c.button(shown ? "Checking…" : "Check");
            c.button("next");
        });
    };
    build(view, 400, 300);
    const Rect user = node("User").rect, check = node("Check").rect, next = node("next").rect;
    EXPECT_EQ(user.w, 6 * 7 + 24);
    EXPECT_EQ(check.w, 9 * 7 + 24);
    shown = true;
    build(view, 400, 300);
    EXPECT_EQ(node("✓ User").rect.w, user.w);
    EXPECT_EQ(node("Checking…").rect.w, check.w);
    EXPECT_EQ(node("next").rect.x, next.x);
}

}  // namespace
}  // namespace meshdeck::ui
