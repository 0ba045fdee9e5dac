#pragma once

#include "platform/clock.h"

namespace meshdeck::testing {

// A fixed instant written as RFC 3339, for tables of cases.
inline Time at(const char* rfc3339) {
    return *parseRFC3339(rfc3339);
}

}  // namespace meshdeck::testing
