#include "ui/qt/window.h"

#include <gtest/gtest.h>

#include "ui/qt/wait.h"

namespace meshdeck::ui::qt {
namespace {

using testing::processEventsUntil;

float rootWidth(const Window& w) {
    const auto& nodes = w.frame().nodes();
    return nodes.empty() ? 0 : nodes.front().rect.w;
}

TEST(Window, AResizeAloneLaysTheContentOutAgain) {
    int builds = 0;
    Window w({.title = "Ops",
              .width = 440,
              .height = 560,
              .minWidth = 360,
              .minHeight = 400,
              .view = [&](Ctx& c) {
                  ++builds;
                  c.column({.fill = true}, [&] { c.text("card"); });
              }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return rootWidth(w) == 440; }));
    // Nothing but the resize: no poll, no expose, no input.
    int before = builds;
    w.resize(360, 400);
    EXPECT_TRUE(processEventsUntil([&] { return rootWidth(w) == 360; }));
    EXPECT_GT(builds, before);
}

}  // namespace
}  // namespace meshdeck::ui::qt
