#pragma once

#include <string>
#include <utility>
#include <variant>

namespace meshdeck {

// What kind of failure an error is, where a caller decides by it.
enum class ErrorKind {
    other,
    unauthorized,  // the server refused the credential
    rateLimited,   // the server asked for fewer requests (HTTP 429)
    forbidden,     // the credential may not do this (HTTP 403)
    noService,     // nothing offers what was asked for (no keyring running on the session bus)
};

// An error value: what went wrong, as text a caller can embed in its own message, and its
// kind for decisions (never a search of the text).
struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::other;
    int retryAfter = 0;  // rateLimited: the seconds the server asked to wait, 0 if it did not say
};

// A value or an error (the standard library's std::expected arrives only with C++23).
template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }
    const std::string& errorText() const { return error().text; }

  private:
    std::variant<T, Error> v_;
};

}  // namespace meshdeck
