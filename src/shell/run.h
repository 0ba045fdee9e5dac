#pragma once

#include "shell/app.h"

namespace meshdeck {

// Runs the dashboard over `state` until the window closes or a signal ends it: the
// window first, the pollers once its first frame is on screen. Returns the exit status.
int runMeshdeck(int argc, char** argv, app& state);

}  // namespace meshdeck
