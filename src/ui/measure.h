#pragma once

// What layout measures with: rectangles, sizes, fonts, and text broken into lines.

#include <string>
#include <string_view>
#include <vector>

namespace meshdeck::ui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

struct Size {
    float w = 0, h = 0;
};

struct Font {
    float size = 14;
    bool bold = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// Text broken into lines for a width.
struct TextBlock {
    std::vector<std::string> lines;
    std::vector<float> lineWidths;
    float width = 0, height = 0, lineHeight = 0, ascent = 0;
};

// Measures and breaks text; the app uses the font engine, tests a fixed-width fake.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // Wraps at maxWidth, or elides with "…" when singleLine.
    virtual TextBlock layout(std::string_view text, Font font, float maxWidth, bool singleLine) = 0;
};

}  // namespace meshdeck::ui
