#include "umami/screen.h"

#include <gtest/gtest.h>

#include "support/screen_fixture.h"
#include "umami/card.h"

namespace meshdeck {
namespace {

using testing::Tree;

class UmamiScreen : public testing::ScreenTest {
  protected:
    Tree build(const umamiSnapshot& s) {
        a.setUmami(s);
        return show(Screen::umami);
    }
};

TEST_F(UmamiScreen, Bodies) {
    EXPECT_EQ(build(umamiSnapshot{}).texts(),
              (std::vector<std::string>{"‹ Overview", "Umami", "· OK", "Refresh", "Wayfarer Notes",
                                        "0", "views today · 0 active", "7d · 0 views · 0 visitors",
                                        "Top pages", "暂无页面数据", "auto 60s"}));

    umamiSnapshot missing;
    missing.MissingAuth = true;
    missing.Err = "未配置 Umami 账号 / Umami account not configured";
    Tree t = build(missing);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{"‹ Overview", "Umami", "! 未配置", "Refresh",
                                        "Wayfarer Notes", "未配置 Umami 账号",
                                        "写到 ~/.config/meshdeck/umami.env", "auto 60s"}));
    EXPECT_EQ(t.at(t.find("! 未配置")).style.background->rgb(), 0xB45309u);

    umamiSnapshot failed;
    failed.Err = "stats: 502";
    t = build(failed);
    EXPECT_EQ(t.texts(), (std::vector<std::string>{"‹ Overview", "Umami", "× Error", "Refresh",
                                                   "Wayfarer Notes", "stats: 502", "auto 60s"}));
    EXPECT_EQ(t.at(t.find("stats: 502")).style.color, theme.danger);
    EXPECT_EQ(t.at(t.find("× Error")).style.background->rgb(), 0x1E293Bu);

    umamiSnapshot partial;
    partial.Err = "website: Website not found";  // with views today the figures show
    partial.WebsiteName = "Field Notes";
    partial.FetchedAt = *parseRFC3339("2024-11-02T06:00:00Z");
    ScopedNow clock([] { return *parseRFC3339("2024-11-02T06:00:10Z"); });
    partial.Today.Pageviews = 42;
    partial.Active = 3;
    partial.Last7d = {420, 180, 210};
    for (int i = 0; i < 8; ++i) partial.TopPages.push_back({"/page-" + std::to_string(i), 100 - i});
    t = build(partial);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{
                  "‹ Overview", "Umami", "✓ OK", "Refresh", "Field Notes", "42",
                  "views today · 3 active", "7d · 420 views · 180 visitors", "Top pages", "/page-0",
                  "100", "/page-1", "99", "/page-2", "98", "auto 60s", "updated 14:00:00"}));
    EXPECT_EQ(a.pageList.rowKey(1), ui::RowKey{std::string("/page-1")});
    EXPECT_EQ(a.pageList.rowKey(3), ui::RowKey{std::int64_t{3}});
    // The figures row sits on its bottom edge; the caption is lifted 6 off it.
    const ui::Node& big = t.at(t.find("42"));
    const ui::Node& caption = t.at(t.find("views today · 3 active"));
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
    EXPECT_EQ(t.texts().end()[-2], s.FileWarning);
}

TEST_F(UmamiScreen, LongPageLabelsStayOnOneLine) {
    umamiSnapshot s;
    s.TopPages = {{"/posts/" + std::string(200, 'x'), 5}};
    Tree t = build(s);
    const ui::Node& label = t.at(t.find(s.TopPages[0].Label));
    ASSERT_EQ(label.block.lines.size(), 1u);
    EXPECT_TRUE(label.block.lines[0].ends_with("…"));
    EXPECT_TRUE(t.has("5"));
}

TEST_F(UmamiScreen, CardAndBadgeAgree) {
    umamiSnapshot missing, failed, partial, fine;
    missing.MissingAuth = true;
    failed.Err = partial.Err = "x";
    partial.Today.Pageviews = 1;
    for (const umamiSnapshot& s : {missing, failed, partial, fine}) {
        Tree t = build(s);
        int b = t.find(umHealthLabel(s));
        ASSERT_GE(b, 0) << umHealthLabel(s);
        EXPECT_EQ(t.at(b).style.background, healthColors(umHealth(s)).badge);
    }
}

}  // namespace
}  // namespace meshdeck
