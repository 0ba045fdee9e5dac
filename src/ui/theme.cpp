// The light and the dark theme.

#include "ui/style.h"

namespace meshdeck::ui {

// Control colors darken step by step from rest through hover to pressed.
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
    // The muted color 0x71717A again, as 113, 113, 122, with 140 as the fourth component.
    t.scrollbar = Color{113, 113, 122, 140};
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
    // Here the control steps get lighter toward pressed, the reverse of the light theme.
    t.controlHover = Color::hex(0x3F3F46);
    t.controlPressed = Color::hex(0x52525B);
    t.focus = Color::hex(0x60A5FA);
    // 161, 161, 170 is the dark muted color 0xA1A1AA; change both together to keep them matching.
    t.scrollbar = Color{161, 161, 170, 140};
    return t;
}

}  // namespace meshdeck::ui
