#pragma once

// A service's verdict as the window shows it, read from a built tree: the overview card's
// badge and the detail screen's header badge, each the badge in the row of its title.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/tree.h"

namespace meshdeck::testing {

struct badgeFace {
    std::string text;
    std::optional<ui::Color> background, color;
    bool operator==(const badgeFace&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const badgeFace& f) {
    os << '"' << f.text << '"';
    if (f.background) os << " on #" << std::hex << f.background->rgb();
    if (f.color) os << " in #" << std::hex << f.color->rgb();
    return os << std::dec;
}

// The badge in the row of the first text reading `title` (a card's, a screen's header); an
// empty face when there is none.
inline badgeFace badgeBeside(const Tree& t, const std::string& title) {
    const int text = t.find(title);
    if (text < 0) return {};
    for (int child : t.at(t.at(text).parent).children) {
        const ui::Node& n = t.at(child);
        if (n.kind == ui::Kind::Badge) return {n.text, n.style.background, n.style.color};
    }
    return {};
}

}  // namespace meshdeck::testing
