#pragma once

// What a bar chart is given and what it laid out; bars.cpp draws it.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/measure.h"
#include "ui/style.h"

namespace meshdeck::ui {

// One bar of a bar chart.
struct Bar {
    std::string label;  // under the bar
    std::int64_t value = 0;
    std::int64_t inner = 0;  // a second figure, a narrower bar inside the first
    bool strongLabel = false;
    std::string tip;  // shown while the pointer is over the bar or the bar has the focus
};

// A bar chart: the bars left to right on one scale, the highest value written over its
// bar; with no bars, the frame and `emptyText`.
struct BarChart {
    std::vector<Bar> bars;
    Color color, innerColor;
    std::string emptyText;
    std::string name, description;  // what assistive technology reads
};

// A bar chart's data and where its parts went in the last layout.
struct BarsPart {
    BarChart chart;
    std::vector<Rect> barRects, innerRects, labelRects;
    std::vector<TextBlock> labels, tips;
    int peak = -1;  // the bar whose value is written over it
    TextBlock peakBlock, emptyBlock;
    Rect peakRect, emptyRect, baseline;
};

}  // namespace meshdeck::ui
