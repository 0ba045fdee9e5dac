#include "platform/json.h"

#include <cstdio>

#include "platform/text.h"

namespace meshdeck::json {

using simdjson::dom::element_type;

std::optional<Error> withDocument(std::string_view bytes, void (*use)(Value, void*), void* ctx) {
    simdjson::dom::parser parser;
    Value root;
    if (auto code = parser.parse(bytes.data(), bytes.size()).get(root))
        return Error{std::string("invalid JSON: ") + simdjson::error_message(code)};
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
    return std::string("expected ") + expected + ", found " + typeName(v);
}

bool decodeValue(Value v, std::string& out, std::string& err) {
    if (v.is_null()) return true;
    std::string_view s;
    if (v.get(s)) {
        err = typeError("string", v);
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

bool decodeObject(Value v, std::string& err, std::initializer_list<Field> fields) {
    if (v.is_null()) return true;
    simdjson::dom::object obj;
    if (v.get(obj)) {
        err = typeError("object", v);
        return false;
    }
    for (auto [key, member] : obj) {
        const Field* match = nullptr;
        for (const auto& f : fields) {
            if (f.name == key) {
                match = &f;
                break;
            }
        }
        if (!match) {
            for (const auto& f : fields) {
                if (equalFold(f.name, key)) {
                    match = &f;
                    break;
                }
            }
        }
        if (!match || (member.is_null() && !match->keepsNull)) continue;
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
