#pragma once

#include <gtest/gtest.h>

#include "shell/app.h"
#include "support/app_fixture.h"
#include "support/faces.h"
#include "support/fake_text.h"
#include "support/fakes.h"
#include "support/tree.h"

namespace meshdeck::testing {

// Builds the window's tree from the app with a fixed-width text measure.
class ScreenTest : public ::testing::Test {
  protected:
    Tree show(Screen screen) {
        a.open(screen);
        return build();
    }
    Tree build() {
        frame.build([this](ui::Ctx& c) { a.view(c); }, theme, 440, 560);
        return Tree{frame.nodes()};
    }
    // The service's verdict as built twice: its card's badge on the overview, and its
    // screen's header badge. Leaves its screen open.
    std::pair<badgeFace, badgeFace> facesOf(Service service) {
        const std::string title(moduleOf(service).name);
        badgeFace card = badgeBeside(show(Screen::overview), title);
        return {std::move(card), badgeBeside(show(screenOf(service)), title)};
    }
    void click(const ui::Node& n) {
        frame.pointerPress(n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
        frame.pointerRelease(n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2);
    }

    // A keyring of the test's own, asked only where the settings say something was saved.
    std::shared_ptr<MapKeyring> keyring = std::make_shared<MapKeyring>();
    testing::testApp a{std::make_shared<const credentialChain>(keyring)};
    FakeTextMeasure measure;
    ui::Frame frame{measure};
    ui::Theme theme = ui::Theme::light();
};

}  // namespace meshdeck::testing
