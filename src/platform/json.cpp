#include "platform/json.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace meshdeck::json {

using simdjson::dom::element_type;

namespace {

// Values the parser refuses inside well-formed JSON (numbers beyond the 64-bit and double
// ranges, strings with an unpaired surrogate escape) are rewritten into marked strings, so
// that they fail only a decode that reads them. The mark cannot come from a document.
constexpr std::string_view kUnreadable("\0meshdeck:", 10);
constexpr std::string_view kUnreadableNumber("\0meshdeck:number:", 17);

std::optional<unsigned> hex4(std::string_view s, std::size_t at) {
    if (at + 4 > s.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        char c = s[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return v;
}

// The string token starting at `s[at]` ('"'): its end (past the closing quote) and
// whether every surrogate escape in it is paired.
std::pair<std::size_t, bool> scanString(std::string_view s, std::size_t at) {
    bool paired = true;
    std::size_t i = at + 1;
    while (i < s.size() && s[i] != '"') {
        if (s[i] != '\\') {
            ++i;
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == 'u') {
            auto u = hex4(s, i + 2);
            i += 6;
            if (!u) continue;  // malformed: the second parse reports it
            if (*u >= 0xD800 && *u <= 0xDBFF) {
                auto low = i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' ? hex4(s, i + 2)
                                                                               : std::nullopt;
                if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                    i += 6;
                else
                    paired = false;
            } else if (*u >= 0xDC00 && *u <= 0xDFFF) {
                paired = false;
            }
            continue;
        }
        i += 2;
    }
    return {std::min(i + 1, s.size()), paired};
}

bool numberInRange(std::string_view n) {
    if (n.find_first_of(".eE") != std::string_view::npos) {
        // In the C locale: the user's may read the decimal point as something else.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        std::string text(n);
        return std::isfinite(strtod_l(text.c_str(), nullptr, c));  // an underflow reads 0
    }
    bool negative = !n.empty() && n.front() == '-';
    std::string_view digits = negative ? n.substr(1) : n;
    std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

// The document with every such value rewritten, or nullopt when it holds none.
std::optional<std::string> markUnreadable(std::string_view s) {
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        out.append(s.substr(copied, from - copied));
        out += '"';
        out += "\\u0000";
        out.append(with.substr(1));
        out += '"';
        copied = to;
        changed = true;
    };
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '"') {
            auto [end, paired] = scanString(s, i);
            if (!paired) replace(i, end, std::string(kUnreadable) + "string");
            i = end;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = s.find_first_not_of("+-.0123456789eE", i);
            if (end == std::string_view::npos) end = s.size();
            std::string_view number = s.substr(i, end - i);
            if (!numberInRange(number))
                replace(i, end, std::string(kUnreadableNumber) + std::string(number));
            i = end;
        } else {
            ++i;
        }
    }
    if (!changed) return std::nullopt;
    out.append(s.substr(copied));
    return out;
}

// Why a marked value cannot be read, or nullopt for any other value.
std::optional<std::string> unreadableText(Value v) {
    std::string_view str;
    if (v.get(str) || str.substr(0, kUnreadable.size()) != kUnreadable) return std::nullopt;
    if (str.substr(0, kUnreadableNumber.size()) == kUnreadableNumber)
        return "number " + std::string(str.substr(kUnreadableNumber.size())) + " is out of range";
    return std::string("string holds an unpaired surrogate escape");
}

// The open sharedParser's parser while no document of this thread is using it.
thread_local simdjson::dom::parser* idleShared = nullptr;

}  // namespace

sharedParser::sharedParser() : previous_(std::exchange(idleShared, &parser_)) {}
sharedParser::~sharedParser() {
    idleShared = previous_;
}

std::optional<Error> withDocument(std::string_view bytes, void (*use)(Value, void*), void* ctx) {
    // A document decoded while another is still in use gets a parser of its own.
    struct lease {
        simdjson::dom::parser* shared = std::exchange(idleShared, nullptr);
        ~lease() {
            if (shared) idleShared = shared;
        }
    } borrowed;
    std::optional<simdjson::dom::parser> own;
    simdjson::dom::parser& parser = borrowed.shared ? *borrowed.shared : own.emplace();
    Value root;
    auto code = parser.parse(bytes.data(), bytes.size()).get(root);
    if (code == simdjson::NUMBER_ERROR || code == simdjson::STRING_ERROR) {
        // Unlisted members may hold such values: only a decode that reads one fails.
        if (auto marked = markUnreadable(bytes); marked && !parser.parse(*marked).get(root)) {
            use(root, ctx);
            return std::nullopt;
        }
    }
    if (code) return Error{std::string("invalid JSON: ") + simdjson::error_message(code)};
    use(root, ctx);
    return std::nullopt;
}

const char* typeName(Value v) {
    switch (v.type()) {
        case element_type::NULL_VALUE:
            return "null";
        case element_type::BOOL:
            return "boolean";
        case element_type::STRING:
            return "string";
        case element_type::ARRAY:
            return "array";
        case element_type::OBJECT:
            return "object";
        default:
            return "number";
    }
}

std::string typeError(const char* expected, Value v) {
    if (auto why = unreadableText(v)) return *why;
    return std::string("expected ") + expected + ", found " + typeName(v);
}

bool decodeValue(Value v, std::string& out, std::string& err) {
    if (v.is_null()) return true;
    std::string_view s;
    if (v.get(s)) {
        err = typeError("string", v);
        return false;
    }
    if (auto why = unreadableText(v)) {
        err = *why;
        return false;
    }
    out.assign(s);
    return true;
}

bool decodeValue(Value v, bool& out, std::string& err) {
    if (v.is_null()) return true;
    if (v.get(out)) {
        err = typeError("boolean", v);
        return false;
    }
    return true;
}

bool decodeValue(Value v, std::int64_t& out, std::string& err) {
    switch (v.type()) {
        case element_type::NULL_VALUE:
            return true;
        case element_type::INT64:
            out = v.get_int64().value_unsafe();
            return true;
        case element_type::UINT64:
            err = "number " + simdjson::minify(v) + " is out of range for a 64-bit integer";
            return false;
        case element_type::DOUBLE:
            err = "number " + simdjson::minify(v) + " is not an integer";
            return false;
        default:
            err = typeError("integer", v);
            return false;
    }
}

bool decodeValue(Value v, double& out, std::string& err) {
    if (v.is_null()) return true;
    if (!v.is_number()) {
        err = typeError("number", v);
        return false;
    }
    out = v.get_double().value_unsafe();
    return true;
}

bool decodeValue(Value v, Time& out, std::string& err) {
    if (v.is_null()) return true;
    std::string_view s;
    if (v.get(s)) {
        err = typeError("date-time string", v);
        return false;
    }
    auto t = parseRFC3339(s);
    if (!t) {
        err = t.errorText();
        return false;
    }
    out = *t;
    return true;
}

bool decodeValue(Value v, Raw& out, std::string&) {
    out.bytes = simdjson::minify(v);
    return true;
}

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The field a member names without regard to letter case. Most members that match no
// field exactly are ones the decoder does not read at all: for a name in ASCII, as every
// field's is, only fields of its length can match, letter by letter; only a name beyond
// ASCII needs Unicode case folding.
const Field* foldedMatch(std::initializer_list<Field> fields, std::string_view key) {
    const bool ascii = isAscii(key);
    for (const auto& f : fields) {
        if (ascii) {
            if (f.name.size() == key.size() &&
                std::equal(key.begin(), key.end(), f.name.begin(),
                           [](char a, char b) { return asciiLower(a) == asciiLower(b); }))
                return &f;
        } else if (equalFold(f.name, key)) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace

bool decodeObject(Value v, std::string& err, std::initializer_list<Field> fields) {
    if (v.is_null()) return true;
    simdjson::dom::object obj;
    if (v.get(obj)) {
        err = typeError("object", v);
        return false;
    }
    std::uint64_t seen = 0;  // one bit a field; no table comes near 64 fields
    for (auto [key, member] : obj) {
        const Field* match = nullptr;
        for (const auto& f : fields) {
            if (f.name == key) {
                match = &f;
                break;
            }
        }
        if (!match) match = foldedMatch(fields, key);
        if (!match) continue;
        std::uint64_t bit = std::uint64_t{1} << ((match - fields.begin()) % 64);
        if (seen & bit) match->reset(match->target);
        seen |= bit;
        if (member.is_null() && !match->keepsNull) continue;
        if (!match->decode(member, match->target, err)) {
            err = std::string(key) + ": " + err;
            return false;
        }
    }
    return true;
}

namespace {

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    appendQuoted(out, s);
    return out;
}

std::string encodeSorted(const std::map<std::string, std::string>& m) {
    std::string out = "{";
    for (const auto& [k, val] : m) {
        if (out.size() > 1) out += ',';
        appendQuoted(out, k);
        out += ':';
        appendQuoted(out, val);
    }
    return out + "}";
}

}  // namespace meshdeck::json
