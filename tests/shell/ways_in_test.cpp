// The ways in in the window: the overview's line under the cards, in the worst row's tone,
// opening the map screen (as Ctrl+4 does; Escape its filter first, then back), and a pill
// opening its link's screen.
#include <gtest/gtest.h>

#include "cloudflare/module.h"
#include "map/estate.h"
#include "support/screen_fixture.h"
#include "tailscale/module.h"

namespace meshdeck {
namespace {

using testing::estate;
using testing::Tree;

class WaysInWindow : public testing::ScreenTest {
  protected:
    // The estate with blog.example.org through the tunnel home-lab, down, to nas.
    void readBroken() {
        estate e;
        e.cf.Tunnels.push_back(
            estate::tunnel("t2", "home-lab", "http://100.64.0.4:80", "blog.example.org"));
        e.cf.Tunnels.back().Status = "down";
        e.cf.DnsRecords.push_back(estate::record("blog.example.org", "t2"));
        a.services().tailscale.set(e.ts);
        a.services().cloudflare.set(e.cf);
    }
    // The pill `text` of the map screen's rows, pressed.
    void pressPill(const std::string& text) {
        Tree t = build();
        const int pill = t.find(text);
        ASSERT_GE(pill, 0) << text;
        click(t.at(pill));
        build();
    }
};

TEST_F(WaysInWindow, TheOverviewLineUnderTheCardsInTheWorstToneOpensTheMap) {
    EXPECT_FALSE(show(Screen::overview).has("Ways in · 0 hostnames"));  // none: no line
    readBroken();
    Tree overview = show(Screen::overview);
    const std::vector<std::string> texts = overview.texts();
    const auto line = std::find(texts.begin(), texts.end(), "Ways in · 2 hostnames · 1 broken");
    ASSERT_NE(line, texts.end());
    EXPECT_LT(std::find(texts.begin(), texts.end(), "Umami"), line);  // under the last card
    const ui::Node& shown = overview.at(overview.find("Ways in · 2 hostnames · 1 broken"));
    EXPECT_EQ(shown.style.color, theme.danger);
    click(shown);
    Tree map = build();
    EXPECT_EQ(a.screen(), Screen::map);
    EXPECT_TRUE(map.has("× 1 broken"));
    EXPECT_TRUE(map.has("tunnel home-lab is down"));

    a.shown().mapState().filter.text = "shop";
    a.command(ui::Command::Dismiss);  // the filter first
    EXPECT_EQ(a.screen(), Screen::map);
    EXPECT_TRUE(a.shown().mapState().filter.text.empty());
    a.command(ui::Command::Dismiss);
    EXPECT_EQ(a.screen(), Screen::overview);
    a.command(ui::Command::Open4);
    EXPECT_EQ(a.screen(), Screen::map);
    a.command(ui::Command::Find);
    a.command(ui::Command::Back);
    EXPECT_EQ(a.screen(), Screen::overview);
}

TEST_F(WaysInWindow, APillOpensTheScreenOfItsLink) {
    readBroken();
    a.open(Screen::map);
    pressPill("× home-lab");
    EXPECT_EQ(a.screen(), Screen::cloudflare);

    a.open(Screen::map);
    pressPill("nas");  // the peer, its row in view
    EXPECT_EQ(a.screen(), Screen::tailscale);
    EXPECT_EQ(a.shown().state<tailscaleScreenState>().peerFilter().text, "nas");

    a.open(Screen::map);
    const Tree t = build();
    click(t.at(t.find("example.org")));  // the zone, its row in view
    build();
    EXPECT_EQ(a.screen(), Screen::cloudflare);
    EXPECT_EQ(a.shown().state<cloudflareScreenState>().zoneFilter().text, "example.org");
}

}  // namespace
}  // namespace meshdeck
