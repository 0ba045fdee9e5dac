/*
 * Stores umamiSnapshot values in the app's services and checks the screen drawn from them: texts
 * in order, colours, and where the laid-out nodes sit. A test usually fills a snapshot, passes it
 * to build, and looks nodes up by text in the returned Tree. Screen state belongs to the app
 * object and outlives a build, so a form opened in one step has to be closed before the next. The
 * last test draws nothing itself and compares the card's face with the header's for the same
 * snapshot.
 */
#include "umami/screen.h"
#include "shell/screens.h"
#include "umami/module.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "umami/card.h"
#include "umami/fetch.h"

namespace meshdeck {
namespace {

using testing::Tree;

class UmamiScreen : public testing::ScreenTest {
  protected:
    // The snapshot is stored before the screen is shown, because drawing reads it from the service
    // and takes no argument.
    Tree build(const umamiSnapshot& s) {
        a.services().umami.set(s);
        return show(Screen::umami);
    }
};

TEST_F(UmamiScreen, Bodies) {
    // An empty snapshot counts as healthy: zero figures under an OK badge. Its FetchedAt is unset,
    // so the footer has no "updated" part.
    EXPECT_EQ(build(umamiSnapshot{}).texts(),
              (std::vector<std::string>{"‹ Overview", "Umami", "· OK", "Refresh", "Wayfarer Notes",
                                        "0", "views today · 0 active", "7d · 0 views · 0 visitors",
                                        "Top pages", "暂无页面数据", "auto 60s"}));

    umamiSnapshot missing;
    missing.MissingAuth = true;
    // The two languages are split at the slash: the body is expected to show the half before it.
    missing.Err = "未配置 Umami 账号 / Umami account not configured";
    Tree t = build(missing);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{
                  "‹ Overview", "Umami", "! 未配置", "Refresh", "Wayfarer Notes",
                  "未配置 Umami 账号", "写到 ~/.config/meshdeck/umami.env", "Set up", "auto 60s"}));
    EXPECT_EQ(t.at(t.find("! 未配置")).style.background->rgb(), 0xB45309u);

    umamiSnapshot failed;
    failed.Err = "stats: 502";
    t = build(failed);
    EXPECT_EQ(t.texts(), (std::vector<std::string>{"‹ Overview", "Umami", "× Error", "Refresh",
                                                   "Wayfarer Notes", "stats: 502", "auto 60s"}));
    EXPECT_EQ(t.at(t.find("stats: 502")).style.color, theme.danger);
    // The danger colour is on the message; the badge has a dark background of its own.
    EXPECT_EQ(t.at(t.find("× Error")).style.background->rgb(), 0x1E293Bu);
    // A refused credential: "Set up" beside the header's "Refresh", and it opens the form.
    failed.Err = "auth: message.incorrect-username-password";
    failed.CredentialsRefused = true;
    t = build(failed);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{"‹ Overview", "Umami", "× Error", "Refresh",
                                        "Wayfarer Notes", failed.Err, "Set up", "auto 60s"}));
    click(t.at(t.find("Set up")));
    // Draws once more after the click, so the form's state is read after a build that had it open.
    build(failed);
    EXPECT_TRUE(a.shown().state<umamiScreenState>().umamiForm().open);
    // Closes the form again; left open, it could change the texts expected of the next snapshot.
    a.shown().state<umamiScreenState>().umamiForm() = {};

    umamiSnapshot partial;
    partial.Err = "website: Website not found";  // with views today the figures show
    partial.WebsiteName = "Field Notes";
    // Shown below as 14:00:00, so the expected text relies on a display zone eight hours ahead of
    // UTC.
    partial.FetchedAt = *parseRFC3339("2024-11-02T06:00:00Z");
    ScopedNow clock([] { return *parseRFC3339("2024-11-02T06:00:10Z"); });
    // These views decide the case: with Err set and 42 views the badge is OK and the error text is
    // absent, while the earlier failures without views show the error in place of the figures.
    partial.Today.Pageviews = 42;
    partial.Active = 3;
    partial.Last7d = {420, 180, 210};
    // Eight pages with counts from 100 down to 93; the first three are expected on the screen.
    for (int i = 0; i < 8; ++i) partial.TopPages.push_back({"/page-" + std::to_string(i), 100 - i});
    t = build(partial);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{
                  "‹ Overview", "Umami", "✓ OK", "Refresh", "Field Notes", "42",
                  "views today · 3 active", "7d · 420 views · 180 visitors", "Top pages", "/page-0",
                  "100", "/page-1", "99", "/page-2", "98", "auto 60s", "updated 14:00:00"}));
    // A drawn row is keyed by its page's label, so the key stays with the page if a later poll
    // moves it.
    EXPECT_EQ(a.shown().state<umamiScreenState>().pageList().rowKey(1),
              ui::RowKey{std::string("/page-1")});
    // Past the three drawn rows the key is the bare index, although the snapshot does hold a
    // /page-3.
    EXPECT_EQ(a.shown().state<umamiScreenState>().pageList().rowKey(3),
              ui::RowKey{std::int64_t{3}});
    // The figures row sits on its bottom edge; the caption is lifted 6 off it.
    const ui::Node& big = t.at(t.find("42"));
    const ui::Node& caption = t.at(t.find("views today · 3 active"));
    // The rects include padding, so both bottoms are equal and the lift shows in the padding
    // alone.
    EXPECT_EQ(big.rect.bottom(), caption.rect.bottom());
    EXPECT_EQ(caption.style.padding.bottom, 6);
}

TEST_F(UmamiScreen, AReadableCredentialFileIsNamedInTheWarningColour) {
    umamiSnapshot s;
    s.Err = "stats: 502";
    s.FileWarning =
        "/tmp/cfg/meshdeck/umami.env can be read by other users: chmod 600 "
        "/tmp/cfg/meshdeck/umami.env";
    Tree t = build(s);
    ASSERT_TRUE(t.has(s.FileWarning));
    EXPECT_EQ(t.at(t.find(s.FileWarning)).style.color, theme.warning);
    // The last text is the footer's "auto 60s", so the one before it closes the body, below the
    // error.
    EXPECT_EQ(t.texts().end()[-2], s.FileWarning);
}

// A website id that names no website: the screen says so in the danger colour, for one
// website and in a list.
TEST_F(UmamiScreen, ADotIdIsSaidOnTheScreen) {
    // An empty config directory keeps the credential file of whoever runs the tests out of the
    // result.
    testing::TempDir config;
    testing::ScopedEnv home("XDG_CONFIG_HOME", config.path());
    testing::ScopedEnv token("UMAMI_API_TOKEN", "t");
    testing::ScopedEnv base("UMAMI_BASE_URL", "http://127.0.0.1:9");  // asked nothing
    for (const char* setting : {"..", "a,.."}) {
        testing::ScopedEnv id("UMAMI_WEBSITE_ID", setting);
        // Fetched inside the loop, while this round's website id is in the environment. In "a,.."
        // one bad id is enough to fail the whole setting.
        Tree t = build(fetchUmami({}));
        const std::string line = R"(The website id cannot be "..")";
        ASSERT_TRUE(t.has(line)) << setting;
        EXPECT_EQ(t.at(t.find(line)).style.color, theme.danger) << setting;
        EXPECT_TRUE(t.has("× Error")) << setting;
    }
}

TEST_F(UmamiScreen, LongPageLabelsStayOnOneLine) {
    umamiSnapshot s;
    s.TopPages = {{"/posts/" + std::string(200, 'x'), 5}};
    Tree t = build(s);
    // The node is found by the full 207-character label even though the line it draws is cut.
    const ui::Node& label = t.at(t.find(s.TopPages[0].Label));
    ASSERT_EQ(label.block.lines.size(), 1u);
    EXPECT_TRUE(label.block.lines[0].ends_with("…"));
    EXPECT_TRUE(t.has("5"));
}

TEST_F(UmamiScreen, TheWeekAsBars) {
    umamiSnapshot s;
    const date::sys_days first = date::year{2026} / 12 / 10;
    // Views run from 300 to 360 and sessions from 100 to 106, a different value each day, so a bar
    // paired with the wrong day would show in the texts below.
    for (int i = 0; i < 7; ++i) {
        s.Daily.Pageviews.push_back({first + date::days{i}, 300 + 10 * i});
        s.Daily.Sessions.push_back({first + date::days{i}, 100 + i});
    }
    Tree t = build(s);
    int i = t.findKind(ui::Kind::Bars);
    ASSERT_GE(i, 0);
    const ui::BarChart& chart = t.at(i).bars->chart;
    EXPECT_EQ(chart.name,
              "Page views by day: 12-10 300, 12-11 310, 12-12 320, 12-13 330, 12-14 340, "
              "12-15 350, 12-16 360");
    EXPECT_EQ(chart.description,
              "Visitors by day: 12-10 100, 12-11 101, 12-12 102, 12-13 103, 12-14 104, "
              "12-15 105, 12-16 106");
    ASSERT_EQ(chart.bars.size(), 7u);
    // Bar 4 is the fifth day: 300 + 40 views, and 100 + 4 sessions given as visitors.
    EXPECT_EQ(chart.bars[4].tip, "12-14 · 340 views · 104 visitors");
    EXPECT_TRUE(chart.bars[6].strongLabel);  // today
    EXPECT_FALSE(chart.bars[5].strongLabel);
    EXPECT_EQ(chart.color.rgb(), 0x1D4ED8u);
    // Under the week's totals, above the top pages.
    EXPECT_GT(t.at(i).rect.y, t.at(t.find("7d · 0 views · 0 visitors")).rect.bottom());
    EXPECT_LT(t.at(i).rect.bottom(), t.at(t.find("Top pages")).rect.y);

    // Without daily figures: the same frame, the same height, its text.
    const float height = t.at(i).rect.h;
    t = build(umamiSnapshot{});
    i = t.findKind(ui::Kind::Bars);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(t.at(i).bars->chart.bars.empty());
    EXPECT_EQ(t.at(i).bars->chart.emptyText, "no daily figures");
    EXPECT_EQ(t.at(i).rect.h, height);

    // In a window at its smallest the screen scrolls: the chart keeps its height and the
    // footer stays at the window's foot.
    frame.build([this](ui::Ctx& c) { a.view(c); }, theme, 360, 400);
    t = Tree{frame.nodes()};
    i = t.findKind(ui::Kind::Bars);
    EXPECT_EQ(t.at(i).rect.h, height);
    // The footer ends at 384, leaving a margin of 16 under it.
    EXPECT_EQ(t.at(t.find("auto 60s")).rect.bottom(), 400 - 16);
}

TEST_F(UmamiScreen, CardAndBadgeAgree) {
    umamiSnapshot missing, failed, partial, fine;
    missing.MissingAuth = true;
    // failed and partial share the same error and differ by one view, which covers both sides of
    // the choice between error and figures.
    failed.Err = partial.Err = "x";
    partial.Today.Pageviews = 1;
    for (const umamiSnapshot& s : {missing, failed, partial, fine}) {
        a.services().umami.set(s);
        const auto [card, header] = facesOf(Service::umami);
        EXPECT_FALSE(card.text.empty());
        EXPECT_EQ(card, header);
    }
}

}  // namespace
}  // namespace meshdeck
