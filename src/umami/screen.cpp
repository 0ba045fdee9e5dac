#include "umami/screen.h"

#include <algorithm>
#include <memory>

#include "umami/card.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

constexpr std::size_t kTopShown = 3;

void umamiFigures(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& snap, ui::ListState& pages) {
    c.row({.gap = 8, .align = ui::Align::End}, [&] {
        c.text(std::to_string(snap.Today.Pageviews), {.fontSize = 28, .bold = true});
        c.text("views today · " + std::to_string(snap.Active) + " active",
               {.padding = {0, 0, 6, 0}, .fontSize = 13, .color = t.muted});
    });
    c.text("7d · " + std::to_string(snap.Last7d.Pageviews) + " views · " +
               std::to_string(snap.Last7d.Visitors) + " visitors",
           {.fontSize = 11, .color = t.muted});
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
                         const Time& since) {
    const umamiSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    c.column({.fill = true, .gap = 12}, [&] {
        action = detailHeader(c, "Umami", toneBadgeLook(umHealth(snap), umHealthWord(snap)),
                              "um-refresh");
        c.text(snap.WebsiteName.empty() ? kDefaultWebsiteName : snap.WebsiteName,
               {.fontSize = 13, .color = t.muted});
        if (snap.MissingAuth) {
            c.text("未配置 Umami 账号", {.fontSize = 14, .bold = true});
            c.text("写到 ~/.config/meshdeck/umami.env", {.fontSize = 12, .color = t.muted});
        } else if (snap.Err.empty() || snap.Today.Pageviews != 0) {
            umamiFigures(c, t, snap, pages);
        } else {
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        }
        fileWarningLine(c, t, snap.FileWarning);
        freshnessRow(c, t, kUmamiPeriod, snap.FetchedAt, since);
    });
    return action;
}

}  // namespace meshdeck
