// The map screen's tree as data: a row per hostname, the worst first, its chain as pills
// with the broken one in its tone and what is wrong under the row; the filter, the empty
// screen, a pill pressed; and the overview's line.
#include "map/screen.h"

#include <gtest/gtest.h>

#include "estate.h"
#include "support/fake_text.h"
#include "support/tree.h"
#include "ui/accessibility.h"
#include "views/health.h"

namespace meshdeck {
namespace {

using testing::estate;
using testing::Tree;

// The estate with a second way in, blog.example.org, through the tunnel home-lab, down.
estate twoWaysIn() {
    estate e;
    e.cf.Tunnels.push_back(
        estate::tunnel("t2", "home-lab", "http://100.64.0.4:80", "blog.example.org"));
    e.cf.Tunnels.back().Status = "down";
    e.cf.DnsRecords.push_back(estate::record("blog.example.org", "t2"));
    return e;
}

class MapScreen : public ::testing::Test {
  protected:
    Tree build(const waysIn& map, float width = 720) {
        shown = std::make_shared<const waysIn>(map);
        frame.build(
            [&](ui::Ctx& c) {
                mapScreen(c, theme, shown, state, [&](const mapLinkPress& p) { pressed = p; });
            },
            theme, width, 900);
        return Tree{frame.nodes()};
    }
    const ui::Node& node(int i) const { return frame.nodes()[static_cast<std::size_t>(i)]; }
    // The chains of the rows on show, in order.
    std::vector<const ui::Node*> chains() const {
        std::vector<const ui::Node*> out;
        for (const ui::Node& n : frame.nodes())
            if (ui::chainOf(n) && n.rect.w > 0) out.push_back(&n);
        return out;
    }
    std::vector<std::string> pillTexts(const ui::Node& chain) const {
        std::vector<std::string> out;
        for (const ui::ChainPill& p : ui::chainOf(chain)->chain.pills) out.push_back(p.text);
        return out;
    }

    ui::Theme theme = ui::Theme::light();
    std::shared_ptr<const waysIn> shown;
    mapScreenState state;
    std::optional<mapLinkPress> pressed;
    testing::FakeTextMeasure measure;
    ui::Frame frame{measure};
};

TEST_F(MapScreen, TheWorstRowFirstItsBrokenLinkInItsToneAndWhatIsWrongUnderIt) {
    const Tree t = build(twoWaysIn().join());
    const std::vector<std::string> texts = t.texts();
    const auto at = [&](const std::string& s) {
        return std::find(texts.begin(), texts.end(), s) - texts.begin();
    };
    EXPECT_EQ(texts.front(), "‹ Overview");
    EXPECT_TRUE(t.has("Ways in"));
    EXPECT_TRUE(t.has("× 1 broken"));  // the header's badge: the map's worst row
    EXPECT_TRUE(t.has("2 hostnames"));
    EXPECT_LT(at("blog.example.org"), at("tunnel home-lab is down"));
    EXPECT_LT(at("tunnel home-lab is down"), at("shop.example.org"));

    const auto rows = chains();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(pillTexts(*rows[0]),
              (std::vector<std::string>{"example.org", "CNAME proxied", "× home-lab",
                                        "http://100.64.0.4:80", "nas"}));
    EXPECT_EQ(pillTexts(*rows[1]),
              (std::vector<std::string>{"example.org", "CNAME proxied", "office",
                                        "http://100.64.0.2:8080", "build-box"}));
    const auto& broken = ui::chainOf(*rows[0])->chain.pills[2];
    EXPECT_EQ(broken.background, theme.badMark);
    EXPECT_EQ(broken.color, healthColors(toneBad).badgeText);
    EXPECT_FALSE(broken.edge);  // the slate stands out from a light window by itself
    EXPECT_EQ(ui::chainOf(*rows[0])->chain.pills[0].background, theme.okMark);
    EXPECT_EQ(node(t.find("tunnel home-lab is down")).style.color, theme.danger);

    // A reader hears the row as its hostname, the chain in order, then what is wrong.
    const ui::AccessibleTree read = ui::accessibleTree(frame);
    std::vector<std::string> items;
    for (const ui::AccessibleNode& n : read.nodes)
        if (n.role == ui::Role::ListItem) items.push_back(n.name);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(
        items[0],
        "blog.example.org, example.org, CNAME proxied, × home-lab, http://100.64.0.4:80, nas, "
        "tunnel home-lab is down");
    // The chain, where it is read alone (out of a list), names each link and its state.
    EXPECT_EQ(ui::chainName(ui::chainOf(*rows[0])->chain),
              "blog.example.org: zone example.org → record CNAME proxied → tunnel home-lab, "
              "broken: tunnel home-lab is down → rule http://100.64.0.4:80 → origin nas");
}

TEST_F(MapScreen, APillOpensItsLinkAndANarrowWindowWrapsTheChain) {
    build(twoWaysIn().join(), 360);
    const ui::Node& chain = *chains().front();
    EXPECT_GT(ui::chainOf(chain)->lines, 1);
    for (int c : chain.children) EXPECT_LE(node(c).rect.right(), chain.rect.right());
    const ui::Rect tunnel = node(chain.children[2]).rect;
    frame.pointerPress(tunnel.x + 4, tunnel.y + 4);
    frame.pointerRelease(tunnel.x + 4, tunnel.y + 4);
    build(twoWaysIn().join(), 360);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->kind, wayLinkKind::tunnel);
    EXPECT_EQ(pressed->id, "t2");
    EXPECT_EQ(pressed->name, "home-lab");
    EXPECT_EQ(pressed->hostname, "blog.example.org");
}

TEST_F(MapScreen, FiltersAsTheOtherListsDoAndSaysWhenThereIsNothing) {
    state.filter.text = "build-box";  // a link's name, not the hostname
    Tree t = build(twoWaysIn().join());
    EXPECT_TRUE(t.has("1 of 2"));
    ASSERT_EQ(chains().size(), 1u);
    EXPECT_TRUE(t.has("shop.example.org"));
    EXPECT_FALSE(t.has("blog.example.org"));

    state.filter.text = "is down";  // what is wrong
    build(twoWaysIn().join());
    EXPECT_TRUE(Tree{frame.nodes()}.has("blog.example.org"));
    EXPECT_EQ(chains().size(), 1u);

    state.filter.text = "zzz";
    t = build(twoWaysIn().join());
    EXPECT_TRUE(t.has("No hostnames match 'zzz'"));
    EXPECT_TRUE(chains().empty());

    state.filter.text.clear();
    t = build(waysIn{});
    EXPECT_TRUE(t.has("暂无 hostnames"));
    EXPECT_TRUE(t.has("0 hostnames"));
    EXPECT_TRUE(t.has("· None"));
}

TEST(WaysInLine, CountsTheHostnamesAndTheBrokenInTheWorstTone) {
    const estate healthy;
    EXPECT_EQ(waysInLine(healthy.join()).text, "Ways in · 1 hostname");
    EXPECT_EQ(waysInLine(healthy.join()).tone, toneOK);
    const waysInSummary two = waysInLine(twoWaysIn().join());
    EXPECT_EQ(two.text, "Ways in · 2 hostnames · 1 broken");
    EXPECT_EQ(two.tone, toneBad);
    EXPECT_EQ(waysInLine(waysIn{}).text, "Ways in · 0 hostnames");
    EXPECT_EQ(waysInLine(waysIn{}).tone, toneNeutral);
}

}  // namespace
}  // namespace meshdeck
