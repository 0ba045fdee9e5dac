#pragma once

#include <QGlyphRun>
#include <QList>
#include <QPainter>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/frame.h"

namespace meshdeck::ui::qt {

// Lines of text shaped once and drawn from their glyphs at every later frame: shaping a
// line again each time it is painted was a fifth of a frame. The most recently drawn
// lines are kept (a few screens' worth).
class ShapedLines {
  public:
    struct line {
        QList<QGlyphRun> runs;
        qreal ascent = 0;  // from the top of the runs to their baseline
    };

    const line& of(std::string_view text, Font font);

  private:
    struct entry {
        std::string key;
        line shaped;
    };
    std::list<entry> recent_;  // most recently drawn first
    std::unordered_map<std::string_view, std::list<entry>::iterator> byKey_;  // views of keys
    std::string key_;  // the key being looked for, kept for its room
};

// Draws the element tree with a QPainter, on a window or on an image.
class QtPainter final : public Painter {
  public:
    QtPainter(QPainter& p, ShapedLines& lines) : p_(p), lines_(lines) {
        p_.setRenderHint(QPainter::Antialiasing);
    }

    void fillRect(const Rect& r, Color c, float radius) override;
    void strokeRect(const Rect& r, Color c, float width, float radius) override;
    void text(const Rect& r, const TextBlock& block, Font font, Color c, bool centered) override;
    void pushClip(const Rect& r) override;
    void popClip() override;

  private:
    QPainter& p_;
    ShapedLines& lines_;
};

}  // namespace meshdeck::ui::qt
