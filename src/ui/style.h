#pragma once

#include <cstdint>
#include <optional>

namespace meshdeck::ui {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // 0xRRGGBB, opaque.
    static constexpr Color hex(std::uint32_t rgb) {
        return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb), 255};
    }
    std::uint32_t rgb() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
    friend bool operator==(Color, Color) = default;
};

// Padding in the usual shorthand: one value for all sides; vertical and horizontal;
// top, horizontal and bottom; or top, right, bottom and left.
struct Insets {
    float top = 0, right = 0, bottom = 0, left = 0;

    constexpr Insets() = default;
    constexpr Insets(float all) : top(all), right(all), bottom(all), left(all) {}
    constexpr Insets(float v, float h) : top(v), right(h), bottom(v), left(h) {}
    constexpr Insets(float t, float h, float b) : top(t), right(h), bottom(b), left(h) {}
    constexpr Insets(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}

    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    friend bool operator==(const Insets&, const Insets&) = default;
};

// How children sit on the cross axis of a row or column.
enum class Align : std::uint8_t { Start, Center, End, Stretch };

struct Border {
    float width = 1;
    Color color;
};

// Every style setting an element can take; unset members keep the element's default.
struct Style {
    bool fill = false;       // take all the space the parent offers, on both axes
    bool fillWidth = false;  // take the parent's full width
    float gap = 0;           // between children
    Insets padding;
    float width = -1;            // fixed width, when not negative
    float height = -1;           // fixed height, when not negative
    float maxWidth = -1;         // in a column: at most this wide, centred, when not negative
    float grow = 0;              // share of the parent's free main-axis space
    float minHeight = -1;        // in a column short of room, may shrink down to this
    bool center = false;         // centre the children on both axes
    Align align = Align::Start;  // children on the cross axis
    // A column whose content, when taller than its room, scrolls inside it (growing lists
    // then keep a few rows' height and scroll inside too).
    bool scroll = false;
    // A row whose children move to a next line when they do not fit side by side.
    bool wrap = false;
    std::optional<Color> background;
    std::optional<Border> border;
    float radius = 0;
    bool pointer = false;  // pointing-hand cursor over the element
    float fontSize = 0;    // 0: the theme's size
    bool bold = false;
    std::optional<Color> color;  // text colour; unset: the theme's text colour
    bool centerText = false;
    bool singleLine = false;  // no wrapping; too long a text is elided with "…"
    // A text of pieces joined by " · " breaks only between them, never inside a piece
    // (unless a piece alone is wider than the line).
    bool pieces = false;
};

// The contrast ratio of two opaque colours, 1 to 21, as WCAG reckons it: 3 and more for
// a mark or text to read against what is under it.
float contrast(Color a, Color b);

// A named text style: the size, the weight and, for some, the colour a text is drawn in.
struct TextStyle {
    float fontSize = 0;  // 0: the theme's size
    bool bold = false;
    std::optional<Color> color;  // unset: the text's own (else the theme's text colour)
};

// `s` in the text style `text`: its size and weight, and its colour where `s` sets none.
inline Style styled(const TextStyle& text, Style s = {}) {
    s.fontSize = text.fontSize;
    s.bold = text.bold;
    if (!s.color) s.color = text.color;
    return s;
}

// The colours, font size and text styles the toolkit draws with, light or dark.
struct Theme {
    bool dark = false;
    Color background, text, muted, border, danger, warning;
    Color control, controlHover, controlPressed, focus, scrollbar;
    // Marks drawn on the window, as they read on it: the tones' colours (a strip's segments,
    // a chart's bars), a strip's empty track, the edge that keeps in sight a mark too close
    // to what is under it (the dark slate on a dark track), and a chart's inner bars.
    Color okMark, warnMark, badMark, track, markEdge, innerBar;
    float fontSize = 14;
    // The screens' text styles, largest first: a day's figure, the overview's title, a
    // detail screen's title, a card's or a form's heading, a section's or a row's name,
    // body text, details (and their bold counts), captions (muted too: the theme's muted
    // colour) and the smallest labels (a range toggle's).
    TextStyle figure{28, true}, pageTitle{22, true}, title{18, true}, heading{14, true},
        subheading{13, true}, body{13}, detail{12}, detailStrong{12, true}, caption{11},
        mutedCaption{11}, smallest{10};

    static Theme light();
    static Theme darkTheme();
    static Theme forScheme(bool dark) { return dark ? darkTheme() : light(); }
};

}  // namespace meshdeck::ui
