// Several Umami websites through the app: their list (most views today first, the week
// against the one before, a failing one's error), a website's own screen and the way back,
// the list's filter, and the card.
#include <gtest/gtest.h>

#include <map>

#include "support/screen_fixture.h"
#include "umami/card.h"
#include "umami/module.h"

namespace meshdeck {
namespace {

using testing::Tree;

umamiSiteReading site(std::string id, std::string name, std::string domain, std::int64_t today,
                      std::int64_t week, std::optional<std::int64_t> before, std::int64_t active) {
    umamiSiteReading r;
    r.ID = std::move(id);
    r.Name = std::move(name);
    r.Domain = std::move(domain);
    r.Today.Pageviews = today;
    r.Last7d.Pageviews = week;
    r.Prev7d = before;
    r.Active = active;
    r.UpdatedAt = now();
    return r;
}

class UmamiSitesScreen : public testing::ScreenTest {
  protected:
    void SetUp() override {
        umamiSnapshot s;
        s.FetchedAt = now();
        s.Several = true;
        s.Sites = {site("a", "Field Notes", "notes.example.com", 1310, 9100, 10000, 11),
                   site("b", "Field Guide", "guide.example.com", 480, 2900, 2500, 3),
                   site("c", "Old Shop", "shop.example.com", 17, 700, 1000, 0)};
        s.Sites[2].Err = "stats: Unauthorized";
        for (const auto& r : s.Sites) {
            s.Today.Pageviews += r.Today.Pageviews;
            s.Last7d.Pageviews += r.Last7d.Pageviews;
            s.Active += r.Active;
        }
        s.OpenSite = "b";
        s.TopReferrers = {{"news.ycombinator.com", 12}, {"(direct)", 7}};
        s.TopCountries = {{"China", 30}, {"Germany", 4}};
        a.services().umami.set(s);
        // Opening a website reads again at once: the same reading.
        a.services().umami.setFetch([s] { return s; });
    }
};

// A website's name too long for its row elides; its "× Error" badge stays whole.
TEST_F(UmamiSitesScreen, ALongNameElidesBesideAWholeBadge) {
    umamiSnapshot s = *a.services().umami.snapshot();
    s.Sites[2].Name = std::string(120, 'n');
    a.services().umami.set(s);
    Tree t = show(Screen::umami);
    const ui::Node& badge = t.at(t.find("× Error"));
    EXPECT_EQ(badge.block.lines, std::vector<std::string>{"× Error"});
    EXPECT_GE(badge.rect.w, badge.block.width + badge.style.padding.horizontal());
    EXPECT_LE(badge.rect.right(), 440);
}

TEST_F(UmamiSitesScreen, TheListAWebsiteAndBack) {
    EXPECT_EQ(umSummary(*a.services().umami.snapshot()), "Today 1807 views · 14 active");
    EXPECT_EQ(umSub(*a.services().umami.snapshot()), "3 websites · 7d 12700");
    EXPECT_EQ(umHealth(*a.services().umami.snapshot()), toneWarn);  // one website fails

    Tree t = show(Screen::umami);
    for (const char* text : {"Field Notes", "notes.example.com", "1310 today · 11 active",
                             "stats: Unauthorized"})
        EXPECT_TRUE(t.has(text)) << text;
    // The week against the one before, read as one line; a fall by more than a fifth warns.
    std::map<std::string, ui::Color> weeks;
    for (const ui::Node& n : frame.nodes())
        if (n.kind == ui::Kind::RichText && n.spans.size() == 2)
            weeks[n.spans[0].text + n.spans[1].text] = *n.spans[1].color;
    EXPECT_EQ(weeks["7d 9100 · −9 % vs the week before"], theme.muted);
    EXPECT_EQ(weeks["7d 2900 · +16 % vs the week before"], theme.muted);
    EXPECT_EQ(weeks["7d 700 · −30 % vs the week before"], theme.warning);
    EXPECT_EQ(t.at(t.find("stats: Unauthorized")).style.color, theme.danger);
    EXPECT_TRUE(t.has("× Error"));  // its badge

    click(t.at(t.find("Field Guide")));
    t = build();
    EXPECT_TRUE(t.has("‹ Websites"));
    EXPECT_TRUE(t.has("Field Guide"));
    EXPECT_TRUE(t.has("480"));
    bool compared = false;
    for (const ui::Node& n : frame.nodes())
        compared |= n.kind == ui::Kind::RichText && n.spans.size() == 2 &&
                    n.spans[1].text == " · +16 % vs the week before";
    EXPECT_TRUE(compared);
    for (const char* text : {"Referrers", "(direct)", "Countries", "China"}) EXPECT_TRUE(t.has(text)) << text;
    EXPECT_EQ(a.services().umamiSites->opened(), "b");  // its detail is read

    a.command(ui::Command::Dismiss);  // Escape: back to the list
    t = build();
    EXPECT_TRUE(t.has("Websites"));
    EXPECT_FALSE(t.has("‹ Websites"));
    EXPECT_EQ(a.services().umamiSites->opened(), "");

    // Enter on a focused row opens it too: Ctrl+F, then Down to the first row.
    a.command(ui::Command::Find);
    build();
    frame.key(ui::Key::Down);
    frame.key(ui::Key::Enter);
    t = build();
    ASSERT_TRUE(t.has("‹ Websites"));
    EXPECT_TRUE(t.has("Field Notes"));
    click(t.at(t.find("‹ Websites")));
    t = build();
    EXPECT_FALSE(t.has("‹ Websites"));

    // The filter, by name or domain.
    a.command(ui::Command::Find);
    build();
    frame.typed("guide");
    t = build();
    EXPECT_TRUE(t.has("1 of 3"));
    EXPECT_EQ(t.at(t.findKind(ui::Kind::List)).rowCount, 1);
}

// Ctrl+, on a website's screen: the set-up form, not the website's screen over it.
TEST_F(UmamiSitesScreen, TheSetUpFormOpensFromAWebsitesScreen) {
    Tree t = show(Screen::umami);
    click(t.at(t.find("Field Guide")));
    ASSERT_TRUE(build().has("‹ Websites"));
    a.command(ui::Command::Settings);
    t = build();
    EXPECT_TRUE(a.shown().state<umamiScreenState>().umamiForm().open);
    EXPECT_FALSE(t.has("‹ Websites"));
    EXPECT_TRUE(t.has("‹ Overview"));
}

}  // namespace
}  // namespace meshdeck
