#pragma once

#include <gtest/gtest.h>

#include "shell/app.h"
#include "support/fake_text.h"
#include "support/tree.h"

namespace meshdeck::testing {

// Builds the window's tree from the app record with a fixed-width text measure.
class ScreenTest : public ::testing::Test {
  protected:
    Tree show(Screen screen) {
        a.screen = screen;
        return build();
    }
    Tree build() {
        frame.build([this](ui::Ctx& c) { a.view(c); }, theme, 440, 560);
        return Tree{frame.nodes()};
    }
    void click(const ui::Node& n) {
        frame.pointerPress(n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
        frame.pointerRelease(n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
    }

    app a;
    FakeTextMeasure measure;
    ui::Frame frame{measure};
    ui::Theme theme = ui::Theme::light();
};

}  // namespace meshdeck::testing
