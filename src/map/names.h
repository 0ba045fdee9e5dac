#pragma once

// Hostnames as the map joins them: one key for the punycode and Unicode forms of a name in
// any case, the name as it is shown, and an ingress rule's hostname matched as the
// connector matches it.

#include <string>
#include <string_view>

namespace meshdeck {

// The name's key: lowered, then after IDNA mapping (UTS #46, non-transitional) to its ASCII
// form, so "Bücher.Example" and "xn--bcher-kva.example" are one; a trailing dot and
// blanks dropped, bidi and other control characters too, a leading "*." kept. A name IDNA
// refuses is keyed by its lowered form.
std::string hostKey(std::string_view name);

// A key as it is shown: its Unicode form, without bidi controls, line separators or other
// control characters, cut to kMaxShownName characters.
std::string shownHost(std::string_view key);

// Any name from outside (a tunnel's, a peer's, a target) as a line shows it: the same
// strip and cut.
inline constexpr std::size_t kMaxShownName = 120;
std::string shownName(std::string_view name);

// Whether an ingress rule's hostname (a key: exact, or "*.example.org", which takes every
// name below example.org but not example.org itself) takes the hostname `key`.
bool ruleHostMatches(std::string_view ruleKey, std::string_view key);

// Whether `key` is `zoneKey` or a name below it.
bool inZone(std::string_view key, std::string_view zoneKey);

}  // namespace meshdeck
