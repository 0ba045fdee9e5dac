// The text field, focusable rows, copying and the context menu, through the fake measure.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_text.h"
#include "support/fakes.h"
#include "support/tree.h"
#include "ui/accessibility.h"
#include "ui/frame.h"
#include "ui/textedit.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;
using testing::Tree;

using testing::FakeClipboard;

class FieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frame.setClipboard(&clipboard);
        frame.onCopied = [this](const std::string& t) { copied.push_back(t); };
    }
    // A field over `text` above a list of `rows` rows, each copying and offering its name.
    void build() {
        frame.build(
            [&](Ctx& c) {
                c.column({.fill = true, .gap = 4}, [&] {
                    Ref self;
                    if (c.textField(text, "Filter", {.fillWidth = true}, &self)) ++edits;
                    if (focusField) c.focus(self);
                    focusField = false;
                    c.list(list, rows,
                           [](Ctx& c, int i) {
                               const std::string name = "row" + std::to_string(i);
                               c.copyText([name] { return name; });
                               c.contextMenu([name] {
                                   return std::vector<MenuItem>{{"Copy name", name, {}},
                                                                {"Nothing", "", {}}};
                               });
                               c.text(name, {.height = 20});
                           },
                           {}, {.grow = 1});
                });
            },
            theme, 300, 200);
    }
    const Node& node(const std::string& text) {
        const int i = Tree{frame.nodes()}.find(text);
        EXPECT_GE(i, 0) << text;
        return frame.nodes()[static_cast<std::size_t>(std::max(i, 0))];
    }
    void clickAt(const Node& n) {
        const float x = n.rect.x + n.rect.w / 2, y = n.rect.y + n.rect.h / 2;
        frame.pointerPress(x, y);
        frame.pointerRelease(x, y);
    }
    const Node* focusedNode() {
        for (const Node& n : frame.nodes())
            if (n.id == frame.focused()) return &n;
        return nullptr;
    }
    int focusedRow() {
        const Node* n = focusedNode();
        return n ? n->rowIndex : -2;
    }
    std::size_t caret() { return frame.editing()->field->caret; }
    void apply(Change ch) {
        if (ch == Change::Rebuild) build();
    }

    FakeTextMeasure measure;
    Frame frame{measure};
    Theme theme = Theme::light();
    FakeClipboard clipboard;
    std::vector<std::string> copied;
    ListState list;
    std::string text;
    int rows = 50, edits = 0;
    bool focusField = true;
};

// A step of editing: a key with its modifiers, or typed text.
struct Step {
    Key key = Key::Tab;
    Mods mods{};
    std::string typed{};
};
Step k(Key key, bool shift = false, bool ctrl = false) {
    return Step{key, Mods{shift, ctrl}};
}
Step t(std::string s) {
    return Step{Key::Tab, {}, std::move(s)};
}

TEST_F(FieldTest, EditingKeysGiveTextAndCaret) {
    const std::string e = "e\u0301";  // e and a combining accent: one character
    struct Case {
        const char* name;
        std::string start;
        std::vector<Step> steps;
        std::string text;
        std::size_t caret;
    } cases[] = {
        {"typing at the end", "", {t("ab"), t("c")}, "abc", 3},
        {"left, then insert", "abc", {k(Key::Left), k(Key::Left), t("X")}, "aXbc", 2},
        {"home and end", "abc", {k(Key::Home), t(">"), k(Key::End), t("<")}, ">abc<", 5},
        {"backspace by grapheme", "a" + e, {k(Key::Backspace)}, "a", 1},
        {"delete by grapheme",
         "a" + e + "b",
         {k(Key::Home), k(Key::Right), k(Key::Delete)},
         "ab",
         1},
        {"backspace at the start", "ab", {k(Key::Home), k(Key::Backspace)}, "ab", 0},
        {"shift+left selects, typing replaces",
         "host",
         {k(Key::Left, true), k(Key::Left, true), t("ST")},
         "hoST",
         4},
        {"ctrl+a then delete", "build-box", {k(Key::SelectAll), k(Key::Delete)}, "", 0},
        {"word moves", "build box", {k(Key::Left, false, true), t("my-")}, "build my-box", 9},
        {"word right from home",
         "build box",
         {k(Key::Home), k(Key::Right, false, true), t("!")},
         "build! box",
         6},
        {"ctrl+backspace deletes a word",
         "build box",
         {k(Key::Backspace, false, true)},
         "build ",
         6},
        {"left collapses a selection",
         "abcd",
         {k(Key::Left, true), k(Key::Left, true), k(Key::Left), t("|")},
         "ab|cd",
         3},
        {"a line break becomes a blank", "", {t("a\nb\x01")}, "a b", 3},
    };
    for (const auto& c : cases) {
        text = c.start;
        focusField = true;
        build();
        frame.key(Key::End);
        for (const Step& s : c.steps)
            apply(s.typed.empty() ? frame.key(s.key, s.mods) : frame.typed(s.typed));
        build();
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(caret(), c.caret) << c.name;
    }
}

TEST_F(FieldTest, ClipboardCompositionAndOwnerChanges) {
    text = "alpha beta";
    build();
    frame.key(Key::End);
    frame.key(Key::Left, {.shift = false, .ctrl = true});
    frame.key(Key::End, {.shift = true});
    frame.key(Key::Cut);
    build();
    EXPECT_EQ(text, "alpha ");
    EXPECT_EQ(clipboard.held, "beta");
    EXPECT_TRUE(copied.empty());  // copying out of a field is not a row's copy
    clipboard.held = "gamma\n";
    apply(frame.key(Key::Paste));
    EXPECT_EQ(text, "alpha gamma ");

    // An input method: the composition shows at the caret and changes nothing until
    // committed; the caret rectangle follows it.
    text = "ab";
    build();
    frame.key(Key::Left);
    const float before = frame.caretRect()->x;
    EXPECT_EQ(frame.compose("zhong", 5, ""), Change::Repaint);
    EXPECT_EQ(frame.editing()->field->shown(), "azhongb");
    EXPECT_GT(frame.caretRect()->x, before);
    apply(frame.compose("", 0, "中"));
    EXPECT_EQ(text, "a中b");
    EXPECT_EQ(caret(), 4u);

    // The owner clearing the text (Escape, say) puts the caret at the end of its text.
    text.clear();
    build();
    EXPECT_EQ(frame.editing()->field->text, "");
    EXPECT_EQ(caret(), 0u);
    frame.typed("x");
    build();
    EXPECT_EQ(text, "x");
    EXPECT_EQ(edits, 4);  // cut, paste, commit and this
}

TEST_F(FieldTest, DownMovesToTheFirstShownRowAndArrowsKeepTheRowInView) {
    build();
    list.setFocusableRows(true);
    list.scrollBy(20 * 10 + 5);  // row 10 is at the top, partly hidden
    build();
    apply(frame.key(Key::Down));
    EXPECT_EQ(focusedRow(), 10);
    for (int i = 0; i < 12; ++i) apply(frame.key(Key::Down));
    build();
    EXPECT_EQ(focusedRow(), 22);
    const Node* row = focusedNode();
    const Node& listNode =
        frame.nodes()[static_cast<std::size_t>(Tree{frame.nodes()}.findKind(Kind::List))];
    EXPECT_LE(row->rect.bottom(), listNode.rect.bottom() + 0.5f);  // scrolled into view
    EXPECT_GE(row->rect.y, listNode.rect.y);
    for (int i = 0; i < 30; ++i) apply(frame.key(Key::Up));
    EXPECT_EQ(focusedRow(), 0);
    EXPECT_EQ(focusedNode()->rect.y, listNode.rect.y);
    // A left click on a row only focuses it; Ctrl+C copies what the row offers.
    const Node& row3 = frame.nodes()[static_cast<std::size_t>(Tree{frame.nodes()}.find("row3"))];
    frame.pointerPress(row3.rect.x + 5, row3.rect.y + 5);
    EXPECT_EQ(frame.pointerRelease(row3.rect.x + 5, row3.rect.y + 5), Change::Repaint);
    apply(frame.key(Key::Copy));
    EXPECT_EQ(clipboard.held, "row3");
    EXPECT_EQ(copied, std::vector<std::string>{"row3"});
}

TEST_F(FieldTest, ContextMenuByPointerAndKeys) {
    list.setFocusableRows(true);
    build();
    const Node& row2 = frame.nodes()[static_cast<std::size_t>(Tree{frame.nodes()}.find("row2"))];
    // Opened at the pointer, kept inside the window (300 × 200).
    frame.pointerPress(290, row2.rect.y + 5, Button::Right);
    ASSERT_TRUE(frame.menu());
    EXPECT_LE(frame.menu()->rect.right(), 300);
    EXPECT_EQ(focusedRow(), 2);
    AccessibleTree a = accessibleTree(frame);
    int menu = a.indexOf(frame.menu()->id);
    ASSERT_GE(menu, 0);
    EXPECT_EQ(a.nodes[menu].role, Role::Menu);
    EXPECT_EQ(a.nodes[a.nodes[menu].children[0]].name, "Copy name");
    EXPECT_EQ(a.nodes[a.nodes[menu].children[0]].role, Role::MenuItem);
    // A click on an item chooses it and closes the menu.
    const Rect item = frame.menu()->itemRects[0];
    frame.pointerPress(item.x + 4, item.y + 4);
    apply(frame.pointerRelease(item.x + 4, item.y + 4));
    EXPECT_FALSE(frame.menu());
    EXPECT_EQ(clipboard.held, "row2");

    // The Menu key on the focused row; arrows move, Escape closes, a click outside closes.
    frame.key(Key::Menu);
    ASSERT_TRUE(frame.menu());
    EXPECT_EQ(frame.menu()->selected, 0);
    frame.key(Key::Down);
    frame.key(Key::Down);
    EXPECT_EQ(frame.menu()->selected, 0);  // wrapped
    frame.key(Key::Escape);
    EXPECT_FALSE(frame.menu());
    frame.key(Key::Menu);
    frame.pointerPress(1, 199);
    EXPECT_FALSE(frame.menu());
    frame.key(Key::Menu);
    frame.key(Key::Up);
    frame.key(Key::Enter);  // "Nothing": no copy, the menu closes
    EXPECT_FALSE(frame.menu());
    EXPECT_EQ(copied, std::vector<std::string>{"row2"});
}

// What is filled, where.
struct FillRecorder final : Painter {
    std::vector<std::pair<Rect, Color>> fills;
    void fillRect(const Rect& r, Color c, float) override { fills.push_back({r, c}); }
    void strokeRect(const Rect&, Color, float, float) override {}
    void text(const Rect&, const TextBlock&, Font, Color, bool) override {}
    void pushClip(const Rect&) override {}
    void popClip() override {}
    bool filled(const Rect& r, Color c) const {
        return std::any_of(fills.begin(), fills.end(), [&](const auto& f) {
            return f.first.x == r.x && f.first.y == r.y && f.first.w == r.w && f.first.h == r.h &&
                   f.second == c;
        });
    }
};

// The row a menu acts on is highlighted while its menu is open, and only then.
TEST_F(FieldTest, TheRowOfAnOpenMenuIsHighlighted) {
    list.setFocusableRows(true);
    build();
    auto rowOf = [&](const std::string& text) {
        return frame.nodes()[static_cast<std::size_t>(node(text).parent)].rect;
    };
    const Rect row1 = rowOf("row1"), row2 = rowOf("row2");
    frame.pointerPress(20, row2.y + 5, Button::Right);
    ASSERT_TRUE(frame.menu());
    build();  // kept across builds
    FillRecorder open;
    frame.paint(open);
    EXPECT_TRUE(open.filled(row2, theme.controlHover));
    EXPECT_FALSE(open.filled(row1, theme.controlHover));
    frame.key(Key::Escape);
    FillRecorder closed;
    frame.paint(closed);
    EXPECT_FALSE(closed.filled(row2, theme.controlHover));
}

// A long menu under a menu button: check items, headings and disabled items the
// selection steps over, a filter field taking what is typed (and composed), narrowing by
// each item's filter text with its group's heading, and a view that scrolls inside a
// window shorter than the menu.
TEST_F(FieldTest, ALongMenuFiltersScrollsAndStepsOverWhatCannotBeChosen) {
    std::string chosen;
    auto items = [&chosen] {
        std::vector<MenuItem> m{{.label = "None", .run = [&chosen] { chosen = "none"; }, .checked = false},
                                {.label = "Allow LAN access", .run = [&chosen] { chosen = "lan"; },
                                 .checked = true}};
        for (const char* country : {"Germany", "Sweden"}) {
            m.push_back({.label = country, .heading = true});
            for (int i = 0; i < 150; ++i) {
                const std::string name = std::string(country).substr(0, 2) + "-wg-" + std::to_string(i);
                const std::string city = i % 2 ? "Gothenburg" : "Malmö";
                m.push_back({.label = name,
                             .run = [&chosen, name] { chosen = name; },
                             .enabled = i != 1,  // offline: shown, not choosable
                             .detail = city,
                             .filterText = name + "\n" + country + "\n" + city});
            }
        }
        return m;
    };
    frame.build([&](Ctx& c) { c.menuButton("Exit node: none", items); }, theme, 300, 200);
    clickAt(node("Exit node: none"));
    ASSERT_TRUE(frame.menu());
    const OpenMenu& m = *frame.menu();
    ASSERT_TRUE(m.filter);  // over 12 entries
    EXPECT_EQ(frame.editing(), &*m.filter);
    EXPECT_LE(m.rect.bottom(), 200);  // no taller than the window: it scrolls
    EXPECT_EQ(m.items[static_cast<std::size_t>(m.selected)].label, "None");

    AccessibleTree a = accessibleTree(frame);
    const auto& kids = a.nodes[a.indexOf(m.id)].children;
    EXPECT_EQ(a.nodes[kids[0]].role, Role::EditableText);
    EXPECT_TRUE(a.nodes[kids[1]].checkable);
    EXPECT_FALSE(a.nodes[kids[1]].checked);
    EXPECT_TRUE(a.nodes[kids[2]].checked);
    EXPECT_EQ(a.nodes[kids[3]].role, Role::Label);  // "Germany"
    EXPECT_EQ(a.nodes[kids[4]].name, "Ge-wg-0, Malmö");
    EXPECT_FALSE(a.nodes[kids[5]].enabled);
    EXPECT_TRUE(a.nodes[a.indexOf(node("Exit node: none").id)].popup);

    frame.key(Key::Down);
    frame.key(Key::Down);  // over the heading
    EXPECT_EQ(m.items[static_cast<std::size_t>(m.selected)].label, "Ge-wg-0");
    frame.key(Key::Down);  // over the offline one
    EXPECT_EQ(m.items[static_cast<std::size_t>(m.selected)].label, "Ge-wg-2");
    for (int i = 0; i < 30; ++i) frame.key(Key::Down);
    const Rect& sel = m.itemRects[static_cast<std::size_t>(m.selected)];
    EXPECT_GE(sel.y, m.view.y);  // scrolled into view
    EXPECT_LE(sel.bottom(), m.view.bottom());
    EXPECT_GT(m.scroll, 0);

    // Typed and composed text narrows the menu by name, country or city, case folded.
    frame.compose("swe", 3, "");
    EXPECT_EQ(m.shown.size(), 304u);  // not until committed
    frame.compose("", 0, "SWE");
    EXPECT_EQ(m.shown.size(), 2u + 1 + 150);
    frame.typed("gothenb");  // "swegothenb": none
    EXPECT_EQ(m.shown.size(), 2u);  // what has no filter text stays
    for (int i = 0; i < 7; ++i) frame.key(Key::Backspace);
    frame.key(Key::SelectAll);
    frame.key(Key::Backspace);
    frame.typed("malmö");
    EXPECT_EQ(m.shown.size(), 2u + 2 + 150);  // both headings, the Malmö half of each
    frame.key(Key::SelectAll);
    frame.typed("ge-wg-1");
    EXPECT_EQ(m.items[static_cast<std::size_t>(m.selected)].label, "None");
    frame.key(Key::Down);
    frame.key(Key::Down);  // over the heading and the offline Ge-wg-1
    EXPECT_EQ(m.items[static_cast<std::size_t>(m.selected)].label, "Ge-wg-10");
    frame.key(Key::Space);  // typed into the filter, not a choice
    EXPECT_TRUE(frame.menu());
    frame.key(Key::Enter);
    EXPECT_FALSE(frame.menu());
    EXPECT_EQ(chosen, "Ge-wg-10");
    EXPECT_EQ(frame.editing(), nullptr);
}

// A menu's labels and details are a server's or the daemon's words: drawn as every other
// text from outside is, bidirectional controls left out and a huge one cut before layout.
TEST_F(FieldTest, AMenuDrawsItsTextsAsEveryOtherTextIsShown) {
    struct Recording final : TextMeasure {
        std::size_t longest = 0;
        TextBlock layout(std::string_view text, Font font, float maxW, bool single) override {
            longest = std::max(longest, text.size());
            return fake.layout(text, font, maxW, single);
        }
        FakeTextMeasure fake;
    } recording;
    Frame f{recording};
    const std::string huge(100 * 1024, 'x');
    struct Case {
        MenuItem item;
        std::string label, detail;  // their first lines as laid out
    } cases[] = {
        {{.label = "\u202egro.elpmaxe@sbo"}, "gro.elpmaxe@sbo", ""},
        {{.label = "se-wg-1", .detail = "\u202eSweden"}, "se-wg-1", "Sweden"},
        {{.label = "\u2067a\u2069\u200f\u061c", .heading = true}, "a", ""},
        {{.label = huge, .detail = huge}, huge.substr(0, 4093) + "…", huge.substr(0, 4093) + "…"},
    };
    auto items = [&] {
        std::vector<MenuItem> out;
        for (const auto& c : cases) out.push_back(c.item);
        return out;
    };
    f.build([&](Ctx& c) { c.menuButton("Account", items); }, theme, 300, 200);
    const Node& button = f.nodes()[static_cast<std::size_t>(Tree{f.nodes()}.find("Account"))];
    f.pointerPress(button.rect.x + 2, button.rect.y + 2);
    f.pointerRelease(button.rect.x + 2, button.rect.y + 2);
    ASSERT_TRUE(f.menu());
    const OpenMenu& m = *f.menu();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m.labels[i].lines.front(), cases[i].label) << i;
        EXPECT_EQ(m.details[i].lines.empty() ? "" : m.details[i].lines.front(), cases[i].detail)
            << i;
    }
    EXPECT_LE(recording.longest, 4096u);
}

// Ctrl+P runs the focused element's own command.
TEST_F(FieldTest, CtrlPRunsTheFocusedRowsCommand) {
    list.setFocusableRows(true);
    int ran = -1;
    frame.build(
        [&](Ctx& c) {
            c.list(list, 5, [&ran](Ctx& c, int i) {
                c.keyAction([&ran, i] { ran = i; });
                c.text("row" + std::to_string(i), {.height = 20});
            }, {}, {.grow = 1});
        },
        theme, 300, 200);
    EXPECT_EQ(frame.key(Key::Action), Change::None);  // nothing has the focus
    clickAt(node("row3"));
    frame.key(Key::Action);
    EXPECT_EQ(ran, 3);
}

TEST_F(FieldTest, ASecretIsMaskedStaysInAndIsNotReadAloud) {
    std::string secret = "tok\u00e9n", last;
    bool reveal = false;
    auto view = [&](Ctx& c) {
        c.column({.fill = true}, [&] {
            Ref self;
            c.secretField(secret, "API token", reveal, {}, &self);
            c.focus(self);
        });
    };
    frame.build(view, theme, 300, 200);
    EXPECT_EQ(frame.editing()->field->shown(), "•••••");  // one per character, not per byte
    frame.compose("mi", 2, "");  // an input method's composition is no less secret
    EXPECT_EQ(frame.editing()->field->shown(), "•••••••");
    frame.compose("", 0, "");
    frame.key(Key::SelectAll);
    clipboard.held = "before";
    frame.key(Key::Copy);
    frame.key(Key::Cut);
    EXPECT_EQ(clipboard.held, "before");
    frame.build(view, theme, 300, 200);
    EXPECT_EQ(secret, "tok\u00e9n");
    AccessibleTree a = accessibleTree(frame);
    EXPECT_EQ(a.nodes[a.top[0]].name, "API token");
    EXPECT_EQ(a.nodes[a.top[0]].value, "");
    reveal = true;  // "Show": as it is, still not copied
    frame.build(view, theme, 300, 200);
    EXPECT_EQ(frame.editing()->field->shown(), "tok\u00e9n");
    frame.key(Key::Copy);
    EXPECT_EQ(clipboard.held, "before");
}

TEST_F(FieldTest, AFieldKeepsAtMost4096CharactersCutOnAGraphemeBoundary) {
    build();
    // A 10 MB paste keeps the field's room and no more; so does the owner's text.
    clipboard.held = std::string(10 << 20, 'x');
    apply(frame.key(Key::Paste));
    EXPECT_EQ(text.size(), kMaxFieldChars);
    text = std::string(kMaxFieldChars + 10, 'y');
    build();
    EXPECT_EQ(text, std::string(kMaxFieldChars, 'y'));
    // Room for one character is no room for an accented letter made of two.
    text = std::string(kMaxFieldChars - 1, 'z');
    build();
    apply(frame.typed("e\u0301"));
    EXPECT_EQ(text.size(), kMaxFieldChars - 1);
    apply(frame.typed("\u202eab"));  // a right-to-left override is not kept
    EXPECT_EQ(text, std::string(kMaxFieldChars - 1, 'z') + "a");
    frame.key(Key::SelectAll);
    apply(frame.typed("\u4e2d\u6587"));  // typing over the selection frees its room
    EXPECT_EQ(text, "\u4e2d\u6587");
}

TEST_F(FieldTest, FieldIsAnEditableTextWithItsValue) {
    text = "web";
    build();
    AccessibleTree a = accessibleTree(frame);
    ASSERT_FALSE(a.top.empty());
    const AccessibleNode& field = a.nodes[a.top[0]];
    EXPECT_EQ(field.role, Role::EditableText);
    EXPECT_EQ(field.name, "Filter");
    EXPECT_EQ(field.value, "web");
}

}  // namespace
}  // namespace meshdeck::ui
