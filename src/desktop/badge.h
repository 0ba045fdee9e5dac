#pragma once

#include <QImage>

#include "ui/style.h"

namespace meshdeck::desktop {

enum class BadgeMark { Check, Exclamation, Cross, Dot };

// `base` with a round badge over its lower right corner: `fill`, ringed in white so it
// stands out on any panel, with `mark` drawn in `ink` as strokes (a glyph would smear at
// taskbar sizes).
QImage withBadge(const QImage& base, ui::Color fill, ui::Color ink, BadgeMark mark);

}  // namespace meshdeck::desktop
