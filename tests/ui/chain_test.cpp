// The chain: pills joined by arrows, flowing onto further lines rather than clipping,
// pressed one by one, read as one element in order.
#include "ui/chain.h"

#include <gtest/gtest.h>

#include "support/fake_text.h"
#include "support/tree.h"
#include "ui/accessibility.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;

// Four pills of four characters: 40 wide at the pills' 12 px (6 a character, 8 each side),
// 14 between them for the arrow and its gaps.
Chain fourPills() {
    Chain chain;
    for (const char* text : {"aaaa", "bbbb", "cccc", "dddd"})
        chain.pills.push_back(
            {.text = text, .background = Color::hex(0xF4F4F5), .color = Color::hex(0x18181B)});
    chain.pills[2].spoken = "tunnel cccc, broken";
    return chain;
}

class ChainTest : public ::testing::Test {
  protected:
    void build(float width) {
        frame.build(
            [&](Ctx& c) {
                c.column({.padding = 10}, [&] {
                    const int k = chain(c, given);
                    if (k >= 0) pressed = k;
                    c.text("after");
                });
            },
            Theme::light(), width, 300);
    }
    const Node& chainNode() const {
        for (const Node& n : frame.nodes())
            if (chainOf(n)) return n;
        throw std::logic_error("no chain");
    }
    std::vector<Rect> pills() const {
        std::vector<Rect> out;
        for (int c : chainNode().children)
            out.push_back(frame.nodes()[static_cast<std::size_t>(c)].rect);
        return out;
    }

    Chain given = fourPills();
    int pressed = -1;
    FakeTextMeasure measure;
    Frame frame{measure};
};

TEST_F(ChainTest, OneLineWhenItFitsAndWrappedWithItsArrowsWhenNarrow) {
    build(400);
    const ChainPart& wide = *chainOf(chainNode());
    EXPECT_EQ(wide.lines, 1);
    std::vector<float> xs;
    for (const Rect& r : pills()) {
        xs.push_back(r.x);
        EXPECT_EQ(r.y, 10);
        EXPECT_EQ(r.w, 40);
    }
    EXPECT_EQ(xs, (std::vector<float>{10, 64, 118, 172}));
    ASSERT_EQ(wide.arrows.size(), 3u);
    EXPECT_EQ(wide.arrows[0].x, 54);  // between the first pill and the second

    // 120 wide inside: two pills a line, the third starting the next with its arrow; every
    // pill whole and inside the width, what follows the chain under its last line.
    build(140);
    const ChainPart& narrow = *chainOf(chainNode());
    EXPECT_EQ(narrow.lines, 2);
    const std::vector<Rect> r = pills();
    EXPECT_EQ(r[0].y, r[1].y);
    EXPECT_EQ(r[2].y, r[0].bottom() + 4);
    EXPECT_EQ(r[3].y, r[2].y);
    EXPECT_EQ(narrow.arrows[1].x, 10 + 4);
    EXPECT_EQ(r[2].x, 10 + 14);
    for (const Rect& p : r) {
        EXPECT_EQ(p.w, 40);
        EXPECT_LE(p.right(), 130);
    }
    const testing::Tree tree{frame.nodes()};
    EXPECT_EQ(chainNode().rect.h, r[3].bottom() - r[0].y);
    EXPECT_EQ(frame.nodes()[static_cast<std::size_t>(tree.find("after"))].rect.y,
              chainNode().rect.bottom());

    // A pill wider than any line is cut to the line and elided, not run past it.
    given.pills[1].text = std::string(60, 'x');
    build(140);
    const std::vector<Rect> cut = pills();
    EXPECT_EQ(cut[1].w, 120 - 14);
    EXPECT_LE(cut[1].right(), 130);
    EXPECT_NE(frame.nodes()[static_cast<std::size_t>(chainNode().children[1])].block.lines.front(),
              given.pills[1].text);
}

TEST_F(ChainTest, PressesOnePillAndReadsTheChainInOrder) {
    build(140);
    const Rect third = pills()[2];
    frame.pointerPress(third.x + 5, third.y + 5);
    frame.pointerRelease(third.x + 5, third.y + 5);
    build(140);
    EXPECT_EQ(pressed, 2);

    const AccessibleTree tree = accessibleTree(frame);
    const int self = tree.indexOf(chainNode().id);
    ASSERT_GE(self, 0);
    const AccessibleNode& read = tree.nodes[static_cast<std::size_t>(self)];
    EXPECT_EQ(read.role, Role::Label);
    EXPECT_EQ(read.name, "aaaa → bbbb → tunnel cccc, broken → dddd");
    EXPECT_EQ(read.parts.size(), 4u);  // its pills' focus is the chain's
    given.name = "shop.example.org: the chain";
    EXPECT_EQ(chainName(given), "shop.example.org: the chain");
}

}  // namespace
}  // namespace meshdeck::ui
