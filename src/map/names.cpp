#include "map/names.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "platform/text.h"

namespace meshdeck {
namespace {

struct freeIdn {
    void operator()(char* p) const { idn2_free(p); }
};

// One label or a dotted name through IDNA to its ASCII form; empty when refused.
std::string toAscii(const std::string& name) {
    char* out = nullptr;
    if (idn2_to_ascii_8z(name.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return "";
    const std::unique_ptr<char, freeIdn> held(out);
    return toLower(out);
}

std::string toUnicode(const std::string& key) {
    char* out = nullptr;
    if (idn2_to_unicode_8z8z(key.c_str(), &out, 0) != IDN2_OK) return key;
    const std::unique_ptr<char, freeIdn> held(out);
    return out;
}

}  // namespace

std::string hostKey(std::string_view name) {
    std::string_view s = trimSpace(name);
    while (s.ends_with('.')) s.remove_suffix(1);
    std::string wild;
    if (s.starts_with("*.")) {
        wild = "*.";
        s.remove_prefix(2);
    }
    // Without what no name may hold and no line may show (bidi controls, line breaks), so
    // that a key is as safe as a shown name where it goes out (a metric's label).
    std::string clean = singleLineText(validUtf8(s));
    std::erase_if(clean, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == ' ';
    });
    const std::string folded = toLower(clean);
    // A name all ASCII is its own key once lowered (punycode labels included); IDNA would
    // refuse some that DNS takes (an underscore label).
    if (isLowerAscii(folded) || folded.empty()) return wild + folded;
    const std::string ascii = toAscii(folded);
    return wild + (ascii.empty() ? folded : ascii);
}

std::string shownName(std::string_view name) {
    std::string out = singleLineText(validUtf8(name));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return clipChars(out, kMaxShownName);
}

std::string shownHost(std::string_view key) {
    std::string k(key);
    std::string wild;
    if (k.starts_with("*.")) {
        wild = "*.";
        k.erase(0, 2);
    }
    return shownName(wild + (k.find("xn--") == std::string::npos ? k : toUnicode(k)));
}

bool ruleHostMatches(std::string_view ruleKey, std::string_view key) {
    if (ruleKey == key) return true;
    if (!ruleKey.starts_with("*.")) return false;
    const std::string_view suffix = ruleKey.substr(1);  // ".example.org"
    return key.size() > suffix.size() && key.ends_with(suffix);
}

bool inZone(std::string_view key, std::string_view zoneKey) {
    if (zoneKey.empty()) return false;
    if (key == zoneKey) return true;
    return key.size() > zoneKey.size() && key.ends_with(zoneKey) &&
           key[key.size() - zoneKey.size() - 1] == '.';
}

}  // namespace meshdeck
