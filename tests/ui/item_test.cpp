// Widget kinds written outside the core, as a new one is: each below is its item and its
// build call, in this file alone, and the frame measures, paints, presses and reads them.
#include "ui/item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/fake_text.h"
#include "support/tree.h"
#include "ui/accessibility.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;
using testing::Tree;

constexpr Color kDark = Color::hex(0x334155), kLit = Color::hex(0xFACC15),
                kSeam = Color::hex(0xDC2626);

// A lamp: lit while the pointer is over its right half, pressable, read as a push button
// by its name; Up raises a count written on it, which the frame keeps across builds while
// each build makes the lamp anew.
class Lamp final : public Item {
  public:
    explicit Lamp(std::string name) : name_(std::move(name)) {}

    Size measure(const ItemView&, const Node&, float maxW) override {
        return {std::min(maxW, 40.f), 20};
    }
    void place(ItemControl& f, int self, const Rect& r, const Rect&) override {
        count_ = f.text().layout(std::to_string(presses(f, f.node(self).id)), Font{}, r.w, true);
    }
    void paint(const ItemView& f, Painter& p, const Node& self) const override {
        const bool lit = f.hovered() == self.id && f.pointerX() >= half(self);
        p.fillRect(self.rect, lit ? kLit : kDark, 0);
        p.text(self.rect, count_, Font{}, f.theme().text, true);
    }
    bool pointerMoved(const Node& self, float fromX, float, float x, float) const override {
        return (fromX >= half(self)) != (x >= half(self));
    }
    std::optional<Change> key(ItemControl& f, const Node& self, Key k) override {
        if (k != Key::Up) return std::nullopt;
        f.keep(self.id) = presses(f, self.id) + 1;
        return Change::Rebuild;  // its layout writes the count
    }
    bool describe(const ItemView&, const Node&, AccessibleNode& out) const override {
        out.role = Role::PushButton;
        out.name = name_;
        return true;
    }

  private:
    static float half(const Node& n) { return n.rect.x + n.rect.w / 2; }
    static int presses(const ItemView& f, Id id) {
        const int* n = std::any_cast<int>(f.kept(id));
        return n ? *n : 0;
    }
    std::string name_;
    TextBlock count_;
};

// True when the lamp was pressed since the last build.
bool lamp(Ctx& c, std::string name) {
    return c.clicked(c.item(std::make_shared<Lamp>(std::move(name))));
}

// A split: its children side by side in halves, a seam painted over them, nothing of its
// own for a reader; in a column, placed as a container is (capped: centred).
class Split final : public Item {
  public:
    bool spansColumn() const override { return true; }
    Size measure(const ItemView&, const Node&, float maxW) override { return {maxW, 30}; }
    void place(ItemControl& f, int self, const Rect& r, const Rect& clip) override {
        const std::vector<int> kids = f.node(self).children;
        const float w = r.w / static_cast<float>(std::max<std::size_t>(kids.size(), 1));
        for (std::size_t k = 0; k < kids.size(); ++k)
            f.place(kids[k], Rect{r.x + w * static_cast<float>(k), r.y, w, r.h}, clip);
    }
    void paint(const ItemView&, Painter&, const Node&) const override {}
    void paintOver(const ItemView&, Painter& p, const Node& self) const override {
        p.fillRect(Rect{self.rect.x + self.rect.w / 2, self.rect.y, 1, self.rect.h}, kSeam, 0);
    }
};

struct Recorder final : Painter {
    std::vector<std::pair<Rect, Color>> fills;
    std::vector<std::string> texts;
    void fillRect(const Rect& r, Color c, float) override { fills.emplace_back(r, c); }
    void strokeRect(const Rect&, Color, float, float) override {}
    void text(const Rect&, const TextBlock& b, Font, Color, bool) override {
        texts.insert(texts.end(), b.lines.begin(), b.lines.end());
    }
    void pushClip(const Rect&) override {}
    void popClip() override {}
};

class ItemTest : public ::testing::Test {
  protected:
    void build(const Frame::View& view) { frame.build(view, Theme::light(), 400, 300); }
    Recorder painted() const {
        Recorder r;
        frame.paint(r);
        return r;
    }
    const Node& first(Kind kind) const {
        for (const Node& n : frame.nodes())
            if (n.kind == kind) return n;
        throw std::logic_error("no such element");
    }
    // The colour the lamp was filled with.
    Color lampColor() const {
        const Rect r = first(Kind::Item).rect;
        for (const auto& [at, c] : painted().fills)
            if (at.x == r.x && at.y == r.y && at.w == r.w) return c;
        throw std::logic_error("the lamp was not painted");
    }

    FakeTextMeasure measure;
    Frame frame{measure};
};

TEST_F(ItemTest, ANewKindIsLaidOutPaintedPressedAndReadWithoutTheCoreKnowingIt) {
    int pressed = 0;
    const auto view = [&](Ctx& c) {
        c.row({.gap = 10, .padding = 10}, [&] {
            c.text("before");
            if (lamp(c, "Porch light")) ++pressed;
            c.text("after");
        });
    };
    build(view);
    const Rect r = first(Kind::Item).rect;
    const float before = FakeTextMeasure::charWidth(Font{}) * 6;
    EXPECT_EQ(r.x, 10 + before + 10);  // in the row's flow, at its own size
    EXPECT_EQ(r.w, 40);
    EXPECT_EQ(r.h, 20);
    Tree texts{frame.nodes()};
    EXPECT_EQ(frame.nodes()[static_cast<std::size_t>(texts.find("after"))].rect.x, r.right() + 10);
    EXPECT_EQ(lampColor(), kDark);

    // Onto its left half, along it, then across into its right half, which lights.
    EXPECT_EQ(frame.pointerMove(r.x + 2, r.y + 5), Change::Repaint);
    EXPECT_EQ(lampColor(), kDark);
    EXPECT_EQ(frame.pointerMove(r.x + 6, r.y + 5), Change::None);
    EXPECT_EQ(frame.pointerMove(r.right() - 2, r.y + 5), Change::Repaint);
    EXPECT_EQ(lampColor(), kLit);

    frame.pointerPress(r.x + 30, r.y + 5);
    EXPECT_EQ(frame.pointerRelease(r.x + 30, r.y + 5), Change::Rebuild);
    build(view);
    EXPECT_EQ(pressed, 1);
    build(view);
    EXPECT_EQ(pressed, 1);  // one press, one click

    const AccessibleTree tree = accessibleTree(frame);
    const int self = tree.indexOf(first(Kind::Item).id);
    ASSERT_GE(self, 0);
    EXPECT_EQ(tree.nodes[static_cast<std::size_t>(self)].role, Role::PushButton);
    EXPECT_EQ(tree.nodes[static_cast<std::size_t>(self)].name, "Porch light");
    EXPECT_EQ(tree.top.size(), 3u);  // "before", the lamp, "after"
}

// Its own keys reach it first; those it leaves do what they do for any element.
TEST_F(ItemTest, TakesItsOwnKeysAndKeepsWhatTheyChoseAcrossBuilds) {
    int pressed = 0;
    const auto view = [&](Ctx& c) {
        c.column({.gap = 4}, [&] {
            if (lamp(c, "Porch")) ++pressed;
            lamp(c, "Hall");
        });
    };
    build(view);
    EXPECT_EQ(frame.key(Key::Tab), Change::Repaint);
    const Id porch = frame.focused();
    EXPECT_EQ(porch, first(Kind::Item).id);
    EXPECT_EQ(painted().texts, (std::vector<std::string>{"0", "0"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frame.key(Key::Up), Change::Rebuild);
        build(view);
    }
    EXPECT_EQ(painted().texts, (std::vector<std::string>{"2", "0"}));

    EXPECT_EQ(frame.key(Key::Enter), Change::Rebuild);  // the frame presses it
    build(view);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(frame.key(Key::Tab), Change::Repaint);  // and moves on
    EXPECT_NE(frame.focused(), porch);
    EXPECT_EQ(frame.key(Key::Up), Change::Rebuild);
    build(view);
    EXPECT_EQ(painted().texts, (std::vector<std::string>{"2", "1"}));
}

TEST_F(ItemTest, PlacesItsChildrenPaintsOverThemAndLetsThemReadInItsPlace) {
    build([](Ctx& c) {
        c.column({.padding = 10}, [&] {
            c.item(std::make_shared<Split>(), {.maxWidth = 200}, [&] {
                c.button("Left");
                c.button("Right");
            });
        });
    });
    const Node& split = first(Kind::Item);
    EXPECT_EQ(split.rect.x, 10 + (380 - 200) / 2);
    EXPECT_EQ(split.rect.w, 200);
    Tree t{frame.nodes()};
    const Rect left = frame.nodes()[static_cast<std::size_t>(t.find("Left"))].rect;
    const Rect right = frame.nodes()[static_cast<std::size_t>(t.find("Right"))].rect;
    EXPECT_EQ(left.x, split.rect.x);
    EXPECT_EQ(right.x, split.rect.x + 100);
    EXPECT_EQ(right.w, 100);

    const auto fills = painted().fills;
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back().second, kSeam);  // after both buttons

    const AccessibleTree tree = accessibleTree(frame);
    EXPECT_EQ(tree.indexOf(split.id), -1);
    ASSERT_EQ(tree.top.size(), 2u);
    EXPECT_EQ(tree.nodes[static_cast<std::size_t>(tree.top[0])].name, "Left");
    EXPECT_EQ(tree.nodes[static_cast<std::size_t>(tree.top[1])].role, Role::PushButton);
}

}  // namespace
}  // namespace meshdeck::ui
