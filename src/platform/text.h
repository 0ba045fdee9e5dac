#pragma once

#include <string>
#include <string_view>

namespace meshdeck {

// Removes leading and trailing Unicode white space (blank, tab, line ends, vertical tab,
// form feed, NEL, no-break space and the Unicode separator categories). Bytes that are
// not valid UTF-8 count as non-space.
std::string_view trimSpace(std::string_view s);

// Unicode simple lower-casing of every character; bytes that are not valid UTF-8 pass through.
std::string toLower(std::string_view s);

// Simple case folding, for comparing names without regard to letter case.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace meshdeck
