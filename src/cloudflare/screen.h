#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cloudflare/snapshot.h"
#include "ui/element.h"

namespace meshdeck {

void cfStatusBadge(ui::Ctx& c, const cfSnapshot& s);
void zoneBadge(ui::Ctx& c, const cfZone& z);
// Plan · account (when zones span accounts) · type (unless "full").
std::string zoneMetaLine(bool showAccount, const cfZone& z);
std::string formatCFPlatform(std::string_view indicator, std::string_view description);
// True once two different non-empty account names have been seen.
bool cfMultiAccount(const std::vector<cfZone>& zones);

}  // namespace meshdeck
