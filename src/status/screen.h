#pragma once

#include "status/snapshot.h"
#include "ui/element.h"

namespace meshdeck {

// The backend-state badge: the card's label, coloured by the state itself.
void statusBadge(ui::Ctx& c, const ui::Theme& t, const statusSnapshot& s);
// "✓ 在线" or "× 离线".
void onlineBadge(ui::Ctx& c, const ui::Theme& t, bool online);

}  // namespace meshdeck
