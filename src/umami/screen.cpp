/*
 * Draws the Umami screen from one immutable snapshot: a single website's figures, a filterable
 * list of several, or one of those opened on its own. umamiScreen picks the body; siteView
 * reshapes a list entry into a snapshot, so the same umamiFigures serves a lone website and an
 * opened one. Nothing is fetched here: button presses come back as the returned action, through
 * the set-up pointer or through the openSite callback. List rows are built later, during layout,
 * so their closures own or share what they read.
 */
#include "umami/screen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/clock.h"
#include "umami/card.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

constexpr std::size_t kTopShown = 3;
constexpr float kChartHeight = 96;

// "12-14"
std::string monthDay(const date::year_month_day& d) {
    // The remainders hold both numbers to two digits, so the text is at most five characters and
    // its terminator, six of the eight bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u-%02u", static_cast<unsigned>(d.month()) % 100,
                  static_cast<unsigned>(d.day()) % 100);
    return buf;
}

// The week's page views as bars in the theme's healthy colour, the visitors inside them;
// today's label in bold.
ui::BarChart dailyChart(const ui::Theme& t, const umamiDaily& daily) {
    ui::BarChart chart{
        .color = t.okMark, .innerColor = t.innerBar, .emptyText = "no daily figures"};
    // The two series are paired by index in the loop below, so lengths that differ give the empty
    // chart rather than a read past the shorter one.
    if (daily.empty() || daily.Sessions.size() != daily.Pageviews.size()) {
        chart.name = "Page views by day: no daily figures";
        return chart;
    }
    std::string views, visitors;
    for (std::size_t i = 0; i < daily.Pageviews.size(); ++i) {
        // The date comes from the page views alone; the sessions at the same index are taken to be
        // of the same day.
        const std::string day = monthDay(daily.Pageviews[i].Day);
        const std::int64_t v = daily.Pageviews[i].Value, s = daily.Sessions[i].Value;
        chart.bars.push_back({.label = day,
                              .value = v,
                              .inner = s,
                              .strongLabel = i + 1 == daily.Pageviews.size(),
                              .tip = day + " · " + std::to_string(v) + " views · " +
                                     std::to_string(s) + " visitors"});
        // Bars cannot be read aloud, so the same numbers are gathered as text, such as "12-13 40,
        // 12-14 52", for the chart's name and description.
        views += (i ? ", " : "") + day + " " + std::to_string(v);
        visitors += (i ? ", " : "") + day + " " + std::to_string(s);
    }
    chart.name = "Page views by day: " + views;
    chart.description = "Visitors by day: " + visitors;
    return chart;
}

// The top five of a list (referrers, countries) as lines of label and count.
void topFive(ui::Ctx& c, const ui::Theme& t, const char* title,
             const std::vector<umamiMetric>& rows) {
    // Both columns grow by the same share, so referrers and countries split the width of the row
    // that umamiFigures puts them in.
    c.column({.gap = 2, .grow = 1}, [&] {
        c.text(title, ui::styled(t.subheading));
        if (rows.empty()) c.text("—", ui::styled(t.detail, {.color = t.muted}));
        for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 5); ++i)
            c.row({.fillWidth = true, .gap = 6}, [&] {
                c.text(rows[i].Label, ui::styled(t.detail, {.grow = 1, .singleLine = true}));
                c.text(std::to_string(rows[i].Count), ui::styled(t.detailStrong));
            });
    });
}

// "<lead> · +16 % vs the week before" as spans, the change in the warning colour when the
// week fell by more than a fifth; the lead alone when there is nothing to compare.
std::vector<ui::Span> weekSpans(const ui::Theme& t, std::string lead, std::int64_t week,
                                std::optional<std::int64_t> before) {
    std::vector<ui::Span> spans{{std::move(lead), t.muted}};
    // With nothing to compare the result has exactly one span; weekLine relies on that count to
    // choose between plain and rich text.
    if (const std::string change = weekChangeText(week, before); !change.empty())
        spans.push_back({" · " + change, weekFellSharply(week, before) ? t.warning : t.muted});
    return spans;
}

// "7d · 2087 views · 911 visitors", and of one of several websites " · +16 % vs the week
// before" (in the warning colour when it fell by more than a fifth).
void weekLine(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& snap,
              std::optional<std::int64_t> before, bool compared) {
    // For a lone website `compared` is false, so the earlier week is withheld even if the snapshot
    // has it, and no change is shown.
    auto spans = weekSpans(t,
                           "7d · " + std::to_string(snap.Last7d.Pageviews) + " views · " +
                               std::to_string(snap.Last7d.Visitors) + " visitors",
                           snap.Last7d.Pageviews, compared ? before : std::nullopt);
    if (spans.size() == 1)
        c.text(spans.front().text, ui::styled(t.mutedCaption, {.pieces = true}));
    else  // one text, so that a reader hears it as one
        c.richText(std::move(spans), ui::styled(t.caption));
}

// `oneOfSeveral` adds what an opened website shows beyond a lone one: the change against the week
// before, and the referrers and countries. `pages` belongs to the caller and must last between
// builds, or the list would lose its scroll position.
void umamiFigures(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& snap, ui::ListState& pages,
                  bool oneOfSeveral = false) {
    c.row({.gap = 8, .align = ui::Align::End}, [&] {
        c.text(std::to_string(snap.Today.Pageviews), ui::styled(t.figure));
        c.text("views today · " + std::to_string(snap.Active) + " active",
               ui::styled(t.body, {.padding = {0, 0, 6, 0}, .color = t.muted, .pieces = true}));
    });
    weekLine(c, t, snap, snap.Prev7d, oneOfSeveral);
    c.key("daily");
    c.bars(dailyChart(t, snap.Daily), {.fillWidth = true, .height = kChartHeight});
    c.text("Top pages", ui::styled(t.subheading));

    // The row builder and row identity run while the list is laid out: they share a copy.
    auto rows = std::make_shared<const std::vector<umamiMetric>>(
        snap.TopPages.begin(),
        snap.TopPages.begin() + static_cast<long>(std::min(snap.TopPages.size(), kTopShown)));
    // Rows are identified by label rather than position, so a page that moves from third to first
    // in the next reading is still the same row. The builder below uses the same label as its key;
    // the two should stay in step.
    keyRowsBy(pages, rows, rows.get(), [](const umamiMetric& m) { return m.Label; });
    c.key("top3");
    c.list(
        pages, static_cast<int>(rows->size()),
        [rows](ui::Ctx& c, int i) {
            const umamiMetric& m = (*rows)[static_cast<std::size_t>(i)];
            c.key(m.Label);
            c.row(
                {.fillWidth = true, .gap = 8, .padding = {6, 4}, .align = ui::Align::Center}, [&] {
                    c.text(m.Label, ui::styled(c.theme().detail, {.grow = 1, .singleLine = true}));
                    c.text(std::to_string(m.Count), ui::styled(c.theme().detailStrong));
                });
        },
        [&] {
            // Runs when the list has no rows to build, which includes a website whose details have
            // not been read yet.
            if (rows->empty())
                c.text("暂无页面数据", ui::styled(t.detail, {.padding = 8, .color = t.muted}));
        });
    if (!oneOfSeveral) return;
    c.row({.fillWidth = true, .gap = 16}, [&] {
        topFive(c, t, "Referrers", snap.TopReferrers);
        topFive(c, t, "Countries", snap.TopCountries);
    });
}

// "1310 today · 11 active".
std::string siteTodayText(const umamiSiteReading& r) {
    return std::to_string(r.Today.Pageviews) + " today · " + std::to_string(r.Active) + " active";
}

// What the filter looks through: the name, the domain, the id.
std::string siteHaystack(const umamiSiteReading& r) {
    // The line breaks keep one field from running into the next: "Blog" and "example.org" do not
    // form "Blogexample".
    return r.Name + "\n" + r.Domain + "\n" + r.ID;
}

// One website's row: its name and domain, today, the week against the one before, when it
// was read (while a poll reads only some), or its error.
void siteRow(ui::Ctx& c, const ui::Theme& t, const umamiSiteReading& r, bool partly) {
    c.row({.gap = 6, .align = ui::Align::Center}, [&] {
        // The name and domain share what the badge leaves, eliding: the badge stays whole.
        c.row({.gap = 6, .grow = 1, .align = ui::Align::Center}, [&] {
            // Without a name the heading falls back to siteName, and the separate domain text is
            // then left out.
            c.text(r.Name.empty() ? siteName(r) : r.Name,
                   ui::styled(t.subheading, {.singleLine = true}));
            if (!r.Domain.empty() && !r.Name.empty())
                c.text(r.Domain, ui::styled(t.mutedCaption, {.grow = 1, .singleLine = true}));
        });
        if (!r.Err.empty()) badge(c, toneBadgeLook(toneBad, "Error"));
    });
    // Today's and the week's figures are drawn even when the website has an error; the badge and
    // the last line tell the reader about the failure.
    c.text(siteTodayText(r), ui::styled(t.detail));
    c.richText(
        weekSpans(t, "7d " + std::to_string(r.Last7d.Pageviews), r.Last7d.Pageviews, r.Prev7d),
        ui::styled(t.caption));
    // When a poll reads every website the footer's age serves for them all; after a partial one
    // the rows can differ in age, so each dated row gives its own.
    if (partly && !r.UpdatedAt.isZero())
        c.text("updated " + displayClock(r.UpdatedAt), ui::styled(t.mutedCaption));
    if (!r.Err.empty())
        c.text(r.Err, ui::styled(t.caption, {.color = t.danger, .singleLine = true}));
}

// The websites, filtered, each row opening its screen.
void sitesList(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const umamiSnapshot>& shared,
               const SiteScreen& extras) {
    const umamiSnapshot& snap = *shared;
    ListFilter* filter = extras.filter;
    // Holds the snapshot indexes of the rows that pass the filter. Null means no filtering: every
    // website, in the snapshot's order.
    std::shared_ptr<const std::vector<int>> shown;
    if (filter)
        shown = filter->rows(shared, static_cast<int>(snap.Sites.size()), [&](int i) {
            return siteHaystack(snap.Sites[static_cast<std::size_t>(i)]);
        });
    const int count = shown ? static_cast<int>(shown->size()) : static_cast<int>(snap.Sites.size());
    c.row({.gap = 8, .align = ui::Align::Center}, [&] {
        c.text("Websites", ui::styled(t.subheading));
        if (shown)
            c.text(filter->countText(shown->size(), snap.Sites.size()),
                   ui::styled(t.detail, {.color = t.muted}));
        c.box({.grow = 1});
        // The rows of this build were chosen above, before the field is built, so text changed
        // here counts from a later build. Going back to the top keeps a shorter result from being
        // shown from an old scroll position.
        if (filter && filter->field(c) && extras.sites) extras.sites->scrollToTop();
    });
    if (!extras.sites) return;
    // Turns a visible row into a website: with `shown` = {2, 5}, row 1 is Sites[5]. The closure
    // shares ownership of the snapshot and the indexes, so the reference it returns stays valid
    // for as long as a copy of it lives.
    auto at = [shared, shown](int row) -> const umamiSiteReading& {
        const std::size_t i = shown ? static_cast<std::size_t>((*shown)[static_cast<std::size_t>(row)])
                                    : static_cast<std::size_t>(row);
        return shared->Sites[i];
    };
    ui::ListState& list = *extras.sites;
    list.setFocusableRows(true);
    // Keys are website ids, so a row stays itself when filtering or a new reading moves it. An
    // index outside the list is answered with the number itself instead of reading past the end.
    list.setRowKey([at, count](int i) -> ui::RowKey {
        if (i < 0 || i >= count) return std::int64_t{i};
        return at(i).ID;
    });
    // The row builder can outlive this call, so it takes the theme by value rather than the
    // reference `t`.
    const ui::Theme theme = t;
    c.key("sites");
    c.list(
        list, count,
        [at, theme, partly = snap.PartlyRefreshed, open = extras.openSite](ui::Ctx& c, int i) {
            const umamiSiteReading& r = at(i);
            c.key(r.ID);
            c.copyText([id = r.ID] { return id; });
            const ui::Ref row = c.column({.fillWidth = true, .gap = 2, .padding = 8, .pointer = true},
                                         [&] { siteRow(c, theme, r, partly); });
            // The click passes the website's id, not its row number, which may mean another
            // website after the next reading.
            if (c.clicked(row) && open) open(r.ID);
        },
        [&] {
            // An empty list has two causes, told apart here: the account has no websites, or the
            // filter let none through.
            if (snap.Sites.empty())
                emptyState(c, t, "暂无网站", "");
            else if (filter)
                filter->noMatchBlock(c, t, shown.get(), snap.Sites.size(), "websites");
        },
        {.grow = 1});
}

// One of several websites as its own screen: the figures of one website, from its row and
// the detail the last reading holds for it.
umamiSnapshot siteView(const umamiSnapshot& all, const umamiSiteReading& r) {
    umamiSnapshot one;
    // A website with no reading time of its own takes that of the whole snapshot.
    one.FetchedAt = r.UpdatedAt.isZero() ? all.FetchedAt : r.UpdatedAt;
    one.WebsiteName = r.Name;
    one.WebsiteDomain = r.Domain;
    one.Today = r.Today;
    one.Last7d = r.Last7d;
    one.Prev7d = r.Prev7d;
    one.Active = r.Active;
    one.Err = r.Err;
    // The snapshot holds pages, referrers, countries and days for one website at a time. For
    // another they stay empty, so that one website's details are never shown under a second one's
    // name; umamiScreen then adds the "reading" line.
    if (all.OpenSite == r.ID) {
        one.TopPages = all.TopPages;
        one.TopReferrers = all.TopReferrers;
        one.TopCountries = all.TopCountries;
        one.Daily = all.Daily;
    }
    return one;
}

}  // namespace

// `shared` must not be null: it is dereferenced at once. The returned action is set inside the
// frame's body, which captures locals by reference, so the frame has to run that body before it
// returns.
ScreenAction umamiScreen(ui::Ctx& c, const ui::Theme& t,
                         const std::shared_ptr<const umamiSnapshot>& shared, const verdict& judged,
                         ui::ListState& pages, const Time& since, const SiteScreen& extras) {
    const umamiSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    if (snap.Several && !extras.open.empty()) {
        auto site = std::find_if(snap.Sites.begin(), snap.Sites.end(),
                                 [&](const umamiSiteReading& r) { return r.ID == extras.open; });
        // An open id that this snapshot lacks, say of a website since deleted, falls through to
        // the ordinary screen below instead of showing an empty page.
        if (site != snap.Sites.end()) {
            const umamiSnapshot one = siteView(snap, *site);
            auto footer = [&] { freshnessRow(c, t, judged, since, extras.note); };
            screenFrame(c, 12, footer, [&] {
                c.key("back");
                // An empty id means back to the list. `extras.open` may view the very string this
                // call changes, so it is read in the search above and not again after this point;
                // `site` points into the snapshot and stays good.
                if (c.button("‹ Websites") && extras.openSite) extras.openSite("");
                c.row({.gap = 10, .align = ui::Align::Center, .wrap = true}, [&] {
                    c.text(site->Name.empty() ? siteName(*site) : site->Name,
                           ui::styled(t.title, {.grow = 1, .singleLine = true}));
                    // The badge follows this website's own error, while `judged` covers the
                    // account as a whole and goes to the footer.
                    badge(c, toneBadgeLook(site->Err.empty() ? toneOK : toneBad,
                                           site->Err.empty() ? "OK" : "Error"));
                    if (refreshButton(c, "um-refresh")) action = ScreenAction::refresh;
                });
                if (!site->Domain.empty())
                    c.text(site->Domain, ui::styled(t.body, {.color = t.muted}));
                if (!site->Err.empty())
                    c.text(site->Err, ui::styled(t.detail, {.color = t.danger}));
                umamiFigures(c, t, one, pages, true);
                if (snap.OpenSite != site->ID)
                    c.text("reading its pages, referrers and countries…",
                           ui::styled(t.mutedCaption));
            });
            return action;
        }
    }
    auto footer = [&] { freshnessRow(c, t, judged, since, extras.note); };
    screenFrame(c, 12, footer, [&] {
        action = detailHeader(c, "Umami", judged, "um-refresh");
        historySection(c, t, extras.history);
        if (!snap.Several)
            c.text(snap.WebsiteName.empty() ? kDefaultWebsiteName : snap.WebsiteName,
                   ui::styled(t.body, {.color = t.muted}));
        umamiSetupForm* setup = extras.setup;
        // The order of these branches matters. An open form comes first, so a new reading, failed
        // or not, cannot take it away while someone types; missing credentials come next, since
        // there are no figures to draw without them.
        if (setup && setup->open) {
            const SetupAction asked = umamiSetupFormView(c, t, *setup, extras.saved);
            // Handed out through a pointer because the return value already carries the header's
            // action; a build can report both.
            if (extras.setupAction) *extras.setupAction = asked;
            c.box({.grow = 1});
        } else if (snap.MissingAuth) {
            c.text("未配置 Umami 账号", ui::styled(t.heading));
            c.text("写到 ~/.config/meshdeck/umami.env", ui::styled(t.detail, {.color = t.muted}));
            c.key("um-setup");
            // The branch for this build is already chosen, so the form appears with the next one.
            if (setup && c.button("Set up")) setup->show();
        } else if (snap.Several && !umFailed(snap)) {
            sitesList(c, t, shared, extras);
        } else if (!umFailed(snap)) {
            // umFailed decides between figures and the error body, not a non-empty Err.
            umamiFigures(c, t, snap, pages);
        } else {
            c.text(snap.Err, ui::styled(t.detail, {.color = t.danger}));
            // "Refresh" is in the header; a refused credential can be set up again here.
            if (setup && snap.CredentialsRefused) {
                c.key("um-setup");
                if (c.button("Set up")) setup->show();
            }
        }
        // Left out while the form is open, where the source of the old credentials would stand
        // beside the new ones being typed.
        if (!snap.MissingAuth && !(setup && setup->open))
            if (std::string from = sourceLine("credentials", snap.CredentialsFrom); !from.empty())
                c.text(from, ui::styled(t.mutedCaption));
        fileWarningLine(c, t, snap.FileWarning);
    });
    return action;
}

}  // namespace meshdeck
