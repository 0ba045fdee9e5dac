// The light and the dark theme.

#include <algorithm>
#include <cmath>

#include "ui/style.h"

namespace meshdeck::ui {

namespace {

// Alpha is ignored, so a translucent colour is judged as if it were opaque.
float luminance(Color c) {
    // Undoes the sRGB curve, linear near black: 10 (0.039) is divided by 12.92, while 11 (0.043)
    // already takes the power.
    auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return static_cast<float>(0.2126 * channel(c.r) + 0.7152 * channel(c.g) +
                              0.0722 * channel(c.b));
}

}  // namespace

float contrast(Color a, Color b) {
    const float la = luminance(a), lb = luminance(b);
    // Taking the larger on top makes the argument order irrelevant. Black on white gives 1.05 /
    // 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Theme Theme::light() {
    Theme t;
    t.dark = false;
    t.background = Color::hex(0xFFFFFF);
    t.text = Color::hex(0x18181B);
    t.muted = Color::hex(0x71717A);
    t.border = Color::hex(0xD9D9DE);
    t.danger = Color::hex(0xDC2626);
    t.warning = Color::hex(0xD97706);
    t.control = Color::hex(0xF4F4F5);
    t.controlHover = Color::hex(0xE4E4E7);
    t.controlPressed = Color::hex(0xD4D4D8);
    t.focus = Color::hex(0x2563EB);
    // The muted grey again, written out because hex() can only make opaque colours.
    t.scrollbar = Color{113, 113, 122, 140};
    t.okMark = Color::hex(0x1D4ED8);
    t.warnMark = Color::hex(0xB45309);
    t.badMark = Color::hex(0x1E293B);
    t.track = Color::hex(0xD9D9DE);
    // Copied by value, so muted must be set first.
    t.markEdge = t.muted;
    t.innerBar = Color::hex(0xA5B4FC);
    // Left unset, this style would fall back to the full text colour.
    t.mutedCaption.color = t.muted;
    return t;
}

Theme Theme::darkTheme() {
    Theme t;
    t.dark = true;
    t.background = Color::hex(0x18181B);
    t.text = Color::hex(0xF4F4F5);
    t.muted = Color::hex(0xA1A1AA);
    t.border = Color::hex(0x3F3F46);
    t.danger = Color::hex(0xEF4444);
    t.warning = Color::hex(0xF59E0B);
    t.control = Color::hex(0x27272A);
    t.controlHover = Color::hex(0x3F3F46);
    t.controlPressed = Color::hex(0x52525B);
    t.focus = Color::hex(0x60A5FA);
    t.scrollbar = Color{161, 161, 170, 140};
    // The tones' strong blue and amber are too dark to read on this window: lighter ones.
    t.okMark = Color::hex(0x60A5FA);
    t.warnMark = Color::hex(0xF59E0B);
    t.badMark = Color::hex(0x1E293B);  // the dark slate stays, with an edge
    t.track = Color::hex(0x3F3F46);
    // Slate on this track contrasts only about 1.4, the muted edge about 4.1, so the edge is what
    // shows the mark.
    t.markEdge = t.muted;
    t.innerBar = Color::hex(0x1E3A8A);
    t.mutedCaption.color = t.muted;
    return t;
}

}  // namespace meshdeck::ui
