#pragma once

// What the headless modes report of one reading of a service: the card's verdict in
// words, one line of detail and the figures a monitoring system graphs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cloudflare/snapshot.h"
#include "tailscale/snapshot.h"
#include "umami/snapshot.h"
#include "verdict/service.h"
#include "verdict/tone.h"

namespace meshdeck::headless {

struct serviceReading {
    Service service = Service::tailscale;
    healthTone tone = toneNeutral;
    std::string label;    // "✓ Connected", as on the card
    std::string summary;  // "3 online · 5 peers"
    std::string detail;   // the error when there is one, else the card's sub-line
    // Named figures, present only when hasFigures ("peers_online", 3).
    std::vector<std::pair<std::string, std::int64_t>> figures;
};

// Whether a snapshot has figures to report: not before the first answer, nor from a
// failed or unconfigured fetch.
bool hasFigures(const statusSnapshot& s);
bool hasFigures(const cfSnapshot& s);
bool hasFigures(const umamiSnapshot& s);

serviceReading readingOf(const statusSnapshot& s);
serviceReading readingOf(const cfSnapshot& s);
serviceReading readingOf(const umamiSnapshot& s);

// A reading for a service whose fetch gave no answer in time.
serviceReading noAnswer(Service service, std::string why);

}  // namespace meshdeck::headless
