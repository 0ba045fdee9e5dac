#pragma once

// The map screen: every public hostname, the worst first, as its chain of pills (the
// website's views → zone → record → tunnel → rule → origin), the broken link in its tone
// and what is wrong said under the row; filtered as the other lists are. And the overview's
// line that opens it.

#include <functional>
#include <memory>
#include <string>

#include "map/ways_in.h"
#include "ui/chain.h"
#include "ui/element.h"
#include "views/filter.h"
#include "views/pieces.h"

namespace meshdeck {

// What the screen keeps across builds: where its list is scrolled to, and its filter.
struct mapScreenState {
    ui::ListState rows;
    ListFilter filter;
};

// A pill pressed: the link's kind and what its screen knows it by (the website's, zone's,
// record's, tunnel's or peer's id, none for this node; its name), with the row's hostname
// and zone.
struct mapLinkPress {
    wayLinkKind kind = wayLinkKind::traffic;
    std::string id, name, hostname, zone;
};

// The map screen over one map (none yet: no rows). `open` is told of a pill pressed; it is
// copied into the rows, which are built later.
ScreenAction mapScreen(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const waysIn>& map,
                       mapScreenState& state,
                       const std::function<void(const mapLinkPress&)>& open = {});

// The overview's line: "Ways in · 7 hostnames · 2 broken" and the worst row's tone.
struct waysInSummary {
    std::string text;
    healthTone tone = toneNeutral;
};
waysInSummary waysInLine(const waysIn& map);
// The line as the overview shows it, its mark and text in the tone; true when pressed.
bool waysInLineView(ui::Ctx& c, const ui::Theme& t, const waysIn& map);

// A row's pills as the screen draws them (for the benchmark and tests as well).
ui::Chain wayChainPills(const ui::Theme& t, const wayInRow& row);

}  // namespace meshdeck
