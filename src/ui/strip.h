#pragma once

// What a strip is given and where its segments went; strip.cpp draws it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/measure.h"
#include "ui/style.h"

namespace meshdeck::ui {

// A strip of equal segments left to right, each in its colour or, without one, the empty
// track. A segment's tip shows while the pointer is over it, or while the strip has the
// focus and Left and Right have chosen it (the newest, last, at first); `tip` makes it
// then, for that segment alone, and must own what it reads.
struct StripSegment {
    std::optional<Color> color;
    std::optional<Color> edge;  // a line inside its outline, where its colour alone is lost
};
struct Strip {
    std::vector<StripSegment> segments;
    std::optional<Color> track;  // unset: the theme's
    std::function<std::string(int)> tip;
    std::string name;  // what assistive technology reads
    bool focusable = true;
};

// A strip's data and where its segments went in the last layout.
struct StripPart {
    Strip strip;
    std::vector<Rect> rects;
};

}  // namespace meshdeck::ui
