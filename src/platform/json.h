#pragma once

// Lenient typed decoding: member names match a field exactly, else without regard to
// letter case; unlisted members are ignored; a missing or null member leaves its field
// as it was; a member of the wrong JSON type fails the whole decode. The document is
// parsed by simdjson's DOM parser, which also rejects trailing text, invalid UTF-8 and
// nesting deeper than 1,024 levels.
//
// A record's decoding reads like its field table:
//
//   bool decodeValue(json::Value v, tsPeerJSON& p, std::string& err) {
//       return json::decodeObject(v, err, {json::field("ID", p.ID), ...});
//   }

#include <simdjson.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/text.h"

namespace meshdeck::json {

using Value = simdjson::dom::element;

// An undecoded JSON value, kept as its (minified) text; empty when the member was missing.
struct Raw {
    std::optional<std::string> bytes;
    bool present() const { return bytes.has_value(); }
};

// The members of an object in document order, for objects used as maps.
template <class T>
using Members = std::vector<std::pair<std::string, T>>;

const char* typeName(Value v);
std::string typeError(const char* expected, Value v);

bool decodeValue(Value v, std::string& out, std::string& err);
bool decodeValue(Value v, bool& out, std::string& err);
bool decodeValue(Value v, std::int64_t& out, std::string& err);  // integers only
bool decodeValue(Value v, double& out, std::string& err);
bool decodeValue(Value v, Time& out, std::string& err);  // RFC 3339 text
bool decodeValue(Value v, Raw& out, std::string& err);

template <class T>
bool decodeValue(Value v, std::vector<T>& out, std::string& err);
template <class T>
bool decodeValue(Value v, std::optional<T>& out, std::string& err);

// An array read row by row: a row that does not decode is left out and counted, so that one
// bad row of a list does not hide the others. Only a value that is no array fails.
template <class T>
struct Rows {
    std::vector<T> rows;
    std::size_t skipped = 0;
};
template <class T>
bool decodeValue(Value v, Rows<T>& out, std::string& err);
template <class T>
bool decodeValue(Value v, Members<T>& out, std::string& err);

struct Field {
    std::string_view name;
    void* target;
    bool (*decode)(Value, void*, std::string&);
    void (*reset)(void*);  // before a repeated member, so that nothing of the first stays
    bool keepsNull;        // an undecoded value records a null too
};

template <class T>
Field field(std::string_view name, T& target) {
    return Field{
        name, &target,
        [](Value v, void* p, std::string& err) { return decodeValue(v, *static_cast<T*>(p), err); },
        [](void* p) { *static_cast<T*>(p) = T{}; }, std::is_same_v<T, Raw>};
}

// Decodes an object's members into the listed fields; of a repeated member, the last one
// counts. Null leaves every field untouched.
bool decodeObject(Value v, std::string& err, std::initializer_list<Field> fields);

template <class T>
bool decodeValue(Value v, std::vector<T>& out, std::string& err) {
    if (v.is_null()) return true;
    simdjson::dom::array arr;
    if (v.get(arr)) {
        err = typeError("array", v);
        return false;
    }
    out.clear();
    out.reserve(arr.size());
    for (Value item : arr) {
        T elem{};
        if (!item.is_null() && !decodeValue(item, elem, err)) return false;
        out.push_back(std::move(elem));
    }
    return true;
}

template <class T>
bool decodeValue(Value v, Rows<T>& out, std::string& err) {
    if (v.is_null()) return true;
    simdjson::dom::array arr;
    if (v.get(arr)) {
        err = typeError("array", v);
        return false;
    }
    out = {};
    out.rows.reserve(arr.size());
    for (Value item : arr) {
        T elem{};
        std::string rowErr;
        if (item.is_null() || decodeValue(item, elem, rowErr))
            out.rows.push_back(std::move(elem));
        else
            ++out.skipped;
    }
    return true;
}

template <class T>
bool decodeValue(Value v, std::optional<T>& out, std::string& err) {
    if (v.is_null()) return true;
    T inner{};
    if (!decodeValue(v, inner, err)) return false;
    out = std::move(inner);
    return true;
}

template <class T>
bool decodeValue(Value v, Members<T>& out, std::string& err) {
    if (v.is_null()) return true;
    simdjson::dom::object obj;
    if (v.get(obj)) {
        err = typeError("object", v);
        return false;
    }
    out.clear();
    out.reserve(obj.size());
    std::unordered_map<std::string_view, std::size_t> index;  // a repeated key: the last wins
    for (auto [key, item] : obj) {
        T elem{};
        if (!item.is_null() && !decodeValue(item, elem, err)) {
            err = std::string(key) + ": " + err;
            return false;
        }
        auto [at, fresh] = index.try_emplace(key, out.size());
        if (fresh)
            out.emplace_back(std::string(key), std::move(elem));
        else
            out[at->second].second = std::move(elem);
    }
    return true;
}

// While one is open on a thread, that thread's documents are parsed by one parser, whose
// buffers (several bytes for each byte of input) are made once for a fetch's many pages
// and freed when it closes. Without one, each document has a parser of its own.
class sharedParser {
  public:
    sharedParser();
    ~sharedParser();
    sharedParser(const sharedParser&) = delete;
    sharedParser& operator=(const sharedParser&) = delete;

  private:
    simdjson::dom::parser parser_;
    simdjson::dom::parser* previous_;
};

// Parses `bytes` as exactly one JSON value and calls `use` with its root, which lives
// only during the call. Returns the parser's error text on failure.
std::optional<Error> withDocument(std::string_view bytes, void (*use)(Value, void*), void* ctx);

// Parses `bytes` as exactly one JSON value and decodes it into `out`.
template <class T>
std::optional<Error> decode(std::string_view bytes, T& out) {
    struct Ctx {
        T* out;
        std::string err;
        bool ok = true;
    } ctx{&out, {}};
    auto parseErr = withDocument(
        bytes,
        [](Value root, void* p) {
            auto* c = static_cast<Ctx*>(p);
            c->ok = root.is_null() || decodeValue(root, *c->out, c->err);
        },
        &ctx);
    if (parseErr) return parseErr;
    if (!ctx.ok) return Error{clipError(ctx.err)};  // it may quote the document
    return std::nullopt;
}

// Decodes an undecoded value kept earlier; an absent one fails like an empty document.
template <class T>
std::optional<Error> decode(const Raw& raw, T& out) {
    return decode(raw.bytes ? std::string_view(*raw.bytes) : std::string_view(), out);
}

// A text-to-text map as a JSON object with its keys in sorted order.
std::string encodeSorted(const std::map<std::string, std::string>& m);
// A JSON string of `s` (which must be UTF-8): quoted, with quotes, backslashes and control
// characters escaped.
std::string quote(std::string_view s);

}  // namespace meshdeck::json
