#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.h"

#include "ui/element.h"
#include "verdict/verdict.h"
#include "views/health.h"
#include "views/history.h"

namespace meshdeck {

// A 12 × 12 mark whose colour and rounding follow the tone.
void statusMark(ui::Ctx& c, const ui::Theme& t, healthTone tone);

// One clickable card of the overview; the caller asks the result whether it was clicked.
// `stale`, when not empty, is one more line under the sub-line, in the warning colour;
// with a `history`, the last 24 hours as a thin strip at its foot.
ui::Ref healthCard(ui::Ctx& c, const ui::Theme& t, std::string_view key, std::string_view title,
                   healthTone tone, std::string_view label, std::string_view summary,
                   std::string_view sub, std::string_view stale = {},
                   const serviceHistory* history = nullptr);

// The widest the content of a screen grows; a wider window centres it.
inline constexpr float kContentWidth = 720;
inline constexpr float kScreenPadding = 16;

// A screen in the window: `body` in a column `gap` apart, at most kContentWidth wide and
// centred, scrolling as a whole when taller than the window (its lists keep their own
// scrolling while they have the room); `footer` stays at the window's foot beneath it.
template <class Footer, class Body>
void screenFrame(ui::Ctx& c, float gap, Footer&& footer, Body&& body) {
    c.column({.fill = true}, [&] {
        c.key("screen");
        c.column({.fill = true,
                  .padding = {kScreenPadding, kScreenPadding, 12, kScreenPadding},
                  .scroll = true},
                 [&] { c.column({.fill = true, .gap = gap, .maxWidth = kContentWidth}, body); });
        c.column({.fillWidth = true,
                  .gap = 4,
                  .padding = {0, kScreenPadding, kScreenPadding, kScreenPadding},
                  .maxWidth = kContentWidth + 2 * kScreenPadding},
                 footer);
    });
}

// What the operator asked for on a detail screen, the way `button()` answers a click.
enum class ScreenAction { none, back, refresh };

// The top of a detail screen: "‹ Overview", then the title with the service's badge (its
// card's tone and word, from the verdict) and, with a `refreshKey`, "Refresh" at the row's
// end (its one place on every screen). Answers back or refresh when clicked.
// The badge shows the verdict's mark and word, in its tone's colours unless `colours` names
// another tone's (the Tailscale header's, by the backend state).
ScreenAction detailHeader(ui::Ctx& c, std::string_view title, const verdict& judged,
                          std::string_view refreshKey = {},
                          std::optional<healthTone> colours = std::nullopt);
// The "Refresh" button, keyed per screen (`key`), wherever a screen puts it.
bool refreshButton(ui::Ctx& c, std::string_view key);

// A detail screen's last line: its polling text ("auto 5s", the verdict's period), a
// passing `note` ("Copied 100.101.102.20") when there is one and, right-aligned, the
// reading's age, muted, or in the warning colour once stale. A reading from a stream that
// is connected (a live verdict) says "live" instead of the polling text, and is never stale.
void freshnessRow(ui::Ctx& c, const ui::Theme& t, const verdict& judged, const Time& since = {},
                  std::string_view note = {});

// The line that names a credential file others can read and its fix, in the warning
// colour; nothing when `warning` is empty.
void fileWarningLine(ui::Ctx& c, const ui::Theme& t, std::string_view warning);

// An edge in the theme's colour for a mark of `fill` on `under`, when the two alone do not
// reach 3:1; none otherwise.
std::optional<ui::Border> markEdge(const ui::Theme& t, ui::Color fill, ui::Color under);

// A pill badge on the window, with an edge where its colour does not stand out from it.
void badge(ui::Ctx& c, const badgeLook& look);

// A text's colour by the tone of what it tells: the danger colour for failed, the warning
// colour for attention, else `calm`.
ui::Color toneTextColor(const ui::Theme& t, healthTone tone, ui::Color calm);

// Keys a list's rows by their data's identity, `key(row)`; an index past the rows is
// its own key. `owner` keeps `rows` alive while the list is laid out after the build step.
template <class Owner, class Row, class Key>
void keyRowsBy(ui::ListState& list, std::shared_ptr<const Owner> owner,
               const std::vector<Row>* rows, Key key) {
    list.setRowKey([owner = std::move(owner), rows, key](int i) -> ui::RowKey {
        if (i < 0 || i >= static_cast<int>(rows->size())) return std::int64_t{i};
        return key((*rows)[static_cast<std::size_t>(i)]);
    });
}

// The block a list shows after its rows: a bold title and an optional hint.
void emptyState(ui::Ctx& c, const ui::Theme& t, std::string_view title, std::string_view hint);

}  // namespace meshdeck
