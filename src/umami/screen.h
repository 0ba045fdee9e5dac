#pragma once

#include "ui/element.h"
#include "umami/snapshot.h"

namespace meshdeck {

// ✓ OK, ! 未配置 or × Error: the card's verdict on the tone's colours.
void umamiStatusBadge(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& s);

}  // namespace meshdeck
