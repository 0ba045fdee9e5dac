#pragma once

// A chain: short pills left to right, joined by arrows, that wrap to further lines in a
// narrow window rather than clip; each pill pressable; read as one element whose name
// says the chain in order. chain.cpp holds its build, layout, painting and reading.

#include <optional>
#include <string>
#include <vector>

#include "ui/element.h"

namespace meshdeck::ui {

// One pill: its text in its colours (the caller's, from the theme), an outline where the
// fill alone does not stand out from the window, and what a reader hears for it (its
// text when empty).
struct ChainPill {
    std::string text;
    Color background, color;
    std::optional<Color> edge;
    std::string spoken;
};

struct Chain {
    std::vector<ChainPill> pills;
    std::string name;  // what a reader hears; empty: the pills' spoken texts joined by " → "
};

// A chain's data and where its parts went in the last layout.
struct ChainPart {
    Chain chain;
    std::vector<Rect> pills, arrows;  // arrows[k] goes before pills[k + 1]
    int lines = 0;
    TextBlock arrow;
};

// The chain's name as a reader hears it.
std::string chainName(const Chain& chain);

// Builds a chain as wide as it needs (at most its parent); answers the pill pressed since
// the last build, or -1.
int chain(Ctx& c, Chain chain, const Style& s = {});

// The chain drawn by a built element, or null: for what reads a built tree.
const ChainPart* chainOf(const Node& n);

}  // namespace meshdeck::ui
