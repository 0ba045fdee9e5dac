#pragma once

#include <string>
#include <string_view>

namespace meshdeck {

// The English name of a country from its ISO 3166-1 alpha-2 code ("CN": "China"), in any
// letter case; "(unknown)" for none; a code the list does not know as it is.
std::string countryName(std::string_view code);

}  // namespace meshdeck
