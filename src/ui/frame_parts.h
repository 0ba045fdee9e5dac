#pragma once

// What the frame's phases (building, layout, painting, input) share.

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "ui/element.h"

namespace meshdeck::ui::parts {

// A button's own look around its label: its style's padding, else the usual.
inline constexpr Insets kButtonPadding{5, 12};
inline Insets buttonPadding(const Style& s) {
    return s.padding == Insets{} ? kButtonPadding : s.padding;
}
inline constexpr float kButtonRadius = 6;
inline constexpr float kScrollbarWidth = 8;
// A width no line reaches, for measuring a text whole: font engines hold widths in fixed
// point, where a larger value would overflow.
inline constexpr float kNoWidthLimit = 1e6f;

// More of one text than any window can show; the font engine's line breaking grows worse
// than linearly with the length, so a megabyte from a server would stall the frame.
inline constexpr std::size_t kMaxLaidOutText = 4096;

// A text as it may be shown: at most kMaxLaidOutText bytes (a longer one cut on a character
// boundary, ending in "…"), without bidirectional formatting characters, which could make
// a server's text run backwards over what surrounds it.
std::string shownText(std::string_view text);
// The measure's layout of a text as it may be shown: every text from outside that is drawn
// (an element's, a menu item's, a tip's) is measured through this.
TextBlock layoutShown(TextMeasure& m, std::string_view text, Font font, float maxW,
                      bool singleLine);

inline Id mix(Id h, const void* data, std::size_t len) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < len; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;  // FNV-1a
    }
    return h;
}

// The id of a child with a key of its own (list rows are keyed by their data's identity).
inline Id hashKey(Id parent, std::string_view key) {
    Id h = mix(0xcbf29ce484222325ULL, &parent, sizeof parent);
    h = mix(h, "k", 1);
    return mix(h, key.data(), key.size());
}

inline std::string keyText(const RowKey& k) {
    if (auto* s = std::get_if<std::string>(&k)) return "s" + *s;
    return "i" + std::to_string(std::get<std::int64_t>(k));
}

inline Rect intersect(const Rect& a, const Rect& b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return Rect{x, y, std::max(0.f, r - x), std::max(0.f, btm - y)};
}

}  // namespace meshdeck::ui::parts
