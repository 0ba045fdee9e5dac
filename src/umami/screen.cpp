#include "umami/screen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "umami/card.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

constexpr std::size_t kTopShown = 3;
constexpr float kChartHeight = 96;
constexpr float kChartMinHeight = 64;  // in a window at its smallest the footer stays in view
// The visitors' bars: the healthy blue halfway to white, seen on light and dark alike.
constexpr ui::Color kVisitorsTint = ui::Color::hex(0x8EA6EB);

// "12-14"
std::string monthDay(const date::year_month_day& d) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u-%02u", static_cast<unsigned>(d.month()) % 100,
                  static_cast<unsigned>(d.day()) % 100);
    return buf;
}

// The week's page views as bars, the visitors inside them; today's label in bold.
ui::BarChart dailyChart(const umamiDaily& daily) {
    ui::BarChart chart{
        .color = kOKStrong, .innerColor = kVisitorsTint, .emptyText = "no daily figures"};
    if (daily.empty() || daily.Sessions.size() != daily.Pageviews.size()) {
        chart.name = "Page views by day: no daily figures";
        return chart;
    }
    std::string views, visitors;
    for (std::size_t i = 0; i < daily.Pageviews.size(); ++i) {
        const std::string day = monthDay(daily.Pageviews[i].Day);
        const std::int64_t v = daily.Pageviews[i].Value, s = daily.Sessions[i].Value;
        chart.bars.push_back({.label = day,
                              .value = v,
                              .inner = s,
                              .strongLabel = i + 1 == daily.Pageviews.size(),
                              .tip = day + " · " + std::to_string(v) + " views · " +
                                     std::to_string(s) + " visitors"});
        views += (i ? ", " : "") + day + " " + std::to_string(v);
        visitors += (i ? ", " : "") + day + " " + std::to_string(s);
    }
    chart.name = "Page views by day: " + views;
    chart.description = "Visitors by day: " + visitors;
    return chart;
}

void umamiFigures(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& snap, ui::ListState& pages) {
    c.row({.gap = 8, .align = ui::Align::End}, [&] {
        c.text(std::to_string(snap.Today.Pageviews), {.fontSize = 28, .bold = true});
        c.text("views today · " + std::to_string(snap.Active) + " active",
               {.padding = {0, 0, 6, 0}, .fontSize = 13, .color = t.muted});
    });
    c.text("7d · " + std::to_string(snap.Last7d.Pageviews) + " views · " +
               std::to_string(snap.Last7d.Visitors) + " visitors",
           {.fontSize = 11, .color = t.muted});
    c.key("daily");
    c.bars(dailyChart(snap.Daily),
           {.fillWidth = true, .height = kChartHeight, .minHeight = kChartMinHeight});
    c.text("Top pages", {.fontSize = 13, .bold = true});

    // The row builder and row identity run while the list is laid out: they share a copy.
    auto rows = std::make_shared<const std::vector<umamiMetric>>(
        snap.TopPages.begin(),
        snap.TopPages.begin() + static_cast<long>(std::min(snap.TopPages.size(), kTopShown)));
    keyRowsBy(pages, rows, rows.get(), [](const umamiMetric& m) { return m.Label; });
    c.key("top3");
    c.list(
        pages, static_cast<int>(rows->size()),
        [rows](ui::Ctx& c, int i) {
            const umamiMetric& m = (*rows)[static_cast<std::size_t>(i)];
            c.key(m.Label);
            c.row({.fillWidth = true, .gap = 8, .padding = {6, 4}, .align = ui::Align::Center},
                  [&] {
                      c.text(m.Label, {.grow = 1, .fontSize = 12, .singleLine = true});
                      c.text(std::to_string(m.Count), {.fontSize = 12, .bold = true});
                  });
        },
        [&] {
            if (rows->empty())
                c.text("暂无页面数据", {.padding = 8, .fontSize = 12, .color = t.muted});
        });
}

}  // namespace

ScreenAction umamiScreen(ui::Ctx& c, const ui::Theme& t,
                         const std::shared_ptr<const umamiSnapshot>& shared, ui::ListState& pages,
                         const Time& since, const SiteScreen& extras) {
    const umamiSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    c.column({.fill = true, .gap = 12}, [&] {
        action = detailHeader(c, "Umami", toneBadgeLook(umHealth(snap), umHealthWord(snap)),
                              "um-refresh");
        historySection(c, t, extras.history);
        c.text(snap.WebsiteName.empty() ? kDefaultWebsiteName : snap.WebsiteName,
               {.fontSize = 13, .color = t.muted});
        umamiSetupForm* setup = extras.setup;
        if (setup && setup->open) {
            const SetupAction asked = umamiSetupFormView(c, t, *setup, extras.saved);
            if (extras.setupAction) *extras.setupAction = asked;
            c.box({.grow = 1});
        } else if (snap.MissingAuth) {
            c.text("未配置 Umami 账号", {.fontSize = 14, .bold = true});
            c.text("写到 ~/.config/meshdeck/umami.env", {.fontSize = 12, .color = t.muted});
            c.key("um-setup");
            if (setup && c.button("Set up")) setup->show();
        } else if (!umFailed(snap)) {
            umamiFigures(c, t, snap, pages);
        } else {
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        }
        if (!snap.MissingAuth && !(setup && setup->open))
            if (std::string from = sourceLine("credentials", snap.CredentialsFrom); !from.empty())
                c.text(from, {.fontSize = 11, .color = t.muted});
        fileWarningLine(c, t, snap.FileWarning);
        freshnessRow(c, t, kUmamiPeriod, snap.FetchedAt, since, extras.note);
    });
    return action;
}

}  // namespace meshdeck
