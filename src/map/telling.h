#pragma once

// What the map tells the desktop: a hostname whose chain breaks is one notice naming the
// hostname and its broken link ("shop.example.org: tunnel home-lab is down"), once for the
// break however its links change meanwhile, and one more when it is no longer broken,
// which takes its place (the same key: the same notification replaced).

#include <map>
#include <string>
#include <vector>

#include "map/ways_in.h"
#include "verdict/alerts.h"

namespace meshdeck {

struct wayNotice {
    std::string key;  // the hostname's: a later notice of the same key replaces this one
    std::string hostname;
    notice told;
    bool recovered = false;
};

class wayTelling {
  public:
    // The notices owed from the last map to `map`. A `baseline` map (the first whole one:
    // every service read once) is taken as it is without telling, as a card's first
    // reading is.
    std::vector<wayNotice> review(const waysIn& map, bool baseline = false);

  private:
    // The hostnames broken at the last review, by key, as shown, and whether their break
    // was told (not when it was already broken in the baseline): only a told break's end is.
    struct held {
        std::string hostname;
        bool told = false;
    };
    std::map<std::string, held> broken_;
};

}  // namespace meshdeck
