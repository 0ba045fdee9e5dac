#pragma once

#include <QFont>
#include <QString>

#include <list>
#include <string>
#include <unordered_map>

#include "ui/element.h"

namespace meshdeck::ui::qt {

// Text measuring and line breaking with Qt's font engine; fontconfig supplies fallback
// glyphs, so Chinese and English mix on one line.
class QtTextMeasure final : public TextMeasure {
  public:
    TextBlock layout(std::string_view text, Font font, float maxWidth, bool singleLine) override;

    static QFont qfont(Font font);

  private:
    // Lays out the same texts every build: a small cache keeps builds cheap.
    std::unordered_map<std::string, TextBlock> cache_;
    std::list<std::string> order_;
};

}  // namespace meshdeck::ui::qt
