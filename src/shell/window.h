#pragma once

#include <memory>

#include "shell/app.h"
#include "ui/qt/window.h"

namespace meshdeck {

// The "Ops" window showing the root view of `a`, following the desktop's light or dark
// preference, at its remembered place and size.
std::unique_ptr<ui::qt::Window> openMainWindow(app& a);

}  // namespace meshdeck
