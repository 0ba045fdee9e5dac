#pragma once

#include <QPainter>

#include "ui/frame.h"

namespace meshdeck::ui::qt {

// Draws the element tree with a QPainter, on a window or on an image.
class QtPainter final : public Painter {
  public:
    explicit QtPainter(QPainter& p) : p_(p) { p_.setRenderHint(QPainter::Antialiasing); }

    void fillRect(const Rect& r, Color c, float radius) override;
    void strokeRect(const Rect& r, Color c, float width, float radius) override;
    void text(const Rect& r, const TextBlock& block, Font font, Color c, bool centered) override;
    void pushClip(const Rect& r) override;
    void popClip() override;

  private:
    QPainter& p_;
};

}  // namespace meshdeck::ui::qt
