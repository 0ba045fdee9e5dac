/*
 * Looks up, stores and removes secrets in the desktop keyring, answering lookups from a map in
 * memory where it can. Each operation fetches the table of library functions, runs the blocking
 * call on another thread with a time limit, and turns a missing library, an error or a timeout
 * into a failed answer. The lock is held around the map alone and not during a keyring call, so a
 * slow keyring does not hold up a cached lookup on another thread.
 */
#include "desktop/keyring.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <future>
#include <optional>
#include <thread>

namespace meshdeck::desktop {
namespace {

// libsecret's calls, looked up when the keyring is first used.
struct Secret {
    // decltype takes just the type from the header, so these members create no link-time
    // dependency on the library.
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) free = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;

    static const Secret* get() {
        // A local static is initialised once even when several threads arrive together. A failure
        // is kept as well: a library installed while the program runs is not tried until the next
        // start.
        static const Secret* loaded = [] {
            void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle) return static_cast<Secret*>(nullptr);
            auto* s = new Secret;  // for the life of the process, as the library is
            s->lookup =
                reinterpret_cast<decltype(lookup)>(dlsym(handle, "secret_password_lookup_sync"));
            s->store =
                reinterpret_cast<decltype(store)>(dlsym(handle, "secret_password_store_sync"));
            s->clear =
                reinterpret_cast<decltype(clear)>(dlsym(handle, "secret_password_clear_sync"));
            s->free = reinterpret_cast<decltype(free)>(dlsym(handle, "secret_password_free"));
            // This one belongs to GLib; dlsym finds it because a search on a handle covers the
            // library's dependencies too.
            s->errorFree = reinterpret_cast<decltype(errorFree)>(dlsym(handle, "g_error_free"));
            // All or nothing, because callers test the table pointer and then call through its
            // members unchecked.
            if (!s->lookup || !s->store || !s->clear || !s->free || !s->errorFree)
                return static_cast<Secret*>(nullptr);
            return s;
        }();
        return loaded;
    }
};

// The null name ends the attribute list. The calls below pass the same two names in their variable
// arguments, which need a closing null of their own. With SECRET_SCHEMA_NONE the schema's name
// takes part in matching as well.
const SecretSchema kSchema = {
    "dev.quillon.meshdeck",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

constexpr const char* kNoLibrary = "no keyring library (libsecret-1-0) is installed";

// The GError's message, freed.
std::string taken(const Secret& s, GError* error) {
    // Copied before the error is freed, since the message belongs to it.
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) s.errorFree(error);
    return text;
}

// Runs `call` on a thread of its own and waits for it at most `patience`: a keyring that
// hangs (a prompt nobody answers, a bus that does not reply) never holds up a poll for
// longer. The thread owns what it uses and ends when the call does.
template <class T, class Call>
std::optional<T> within(std::chrono::milliseconds patience, Call call) {
    std::packaged_task<T()> task(std::move(call));
    auto answer = task.get_future();
    // Detached, so a call that outlasts the wait runs on after the caller has returned. That is
    // why the lambdas passed in capture copies of their strings and not `this`. The future of a
    // packaged_task does not block when destroyed, as one from std::async would, so a timeout can
    // really return.
    std::thread(std::move(task)).detach();
    if (answer.wait_for(patience) != std::future_status::ready) return std::nullopt;
    return answer.get();
}

}  // namespace

Keyring::Keyring(std::string service, std::chrono::milliseconds patience)
    : service_(std::move(service)), patience_(patience) {}

SecretStore::Lookup Keyring::lookup(const std::string& key) {
    {
        std::lock_guard lock(mu_);
        if (auto it = known_.find(key); it != known_.end()) return it->second;
    }
    const Secret* s = Secret::get();
    if (!s) return {Status::unavailable, {}, kNoLibrary};
    auto answer = within<Lookup>(patience_, [s, service = service_, key] {
        GError* error = nullptr;
        gchar* value = s->lookup(&kSchema, nullptr, &error, "service", service.c_str(), "key",
                                 key.c_str(), nullptr);
        // A null value has two meanings: with an error the lookup failed, without one the keyring
        // has no such item.
        if (error) return Lookup{Status::unavailable, {}, taken(*s, error)};
        if (!value) return Lookup{Status::absent, {}, {}};
        Lookup found{Status::found, value, {}};
        s->free(value);  // wiped as it is freed
        return found;
    });
    if (!answer) return {Status::unavailable, {}, "the keyring did not answer in time"};
    // Failures are not kept, so the next lookup asks again. An absent item is kept, so one that
    // another program adds later is not noticed here.
    if (answer->status != Status::unavailable) {
        std::lock_guard lock(mu_);
        known_[key] = *answer;
    }
    return *answer;
}

Result<bool> Keyring::store(const std::string& key, const std::string& label,
                            const std::string& value) {
    const Secret* s = Secret::get();
    if (!s) return Error{kNoLibrary};
    auto answer = within<std::string>(patience_, [s, service = service_, key, label, value] {
        GError* error = nullptr;
        s->store(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                 "service", service.c_str(), "key", key.c_str(), nullptr);
        // Empty text carries success out of the thread.
        return error ? taken(*s, error) : std::string();
    });
    // A timeout does not prove that nothing was stored: the detached call may still complete.
    if (!answer) return Error{"the keyring did not answer in time"};
    if (!answer->empty()) return Error{*answer};
    // Reached after the keyring has accepted the value, so a refused store leaves the earlier
    // answer in the map.
    std::lock_guard lock(mu_);
    known_[key] = Lookup{Status::found, value, {}};
    return true;
}

Result<bool> Keyring::remove(const std::string& key) {
    const Secret* s = Secret::get();
    if (!s) return Error{kNoLibrary};
    auto answer = within<std::string>(patience_, [s, service = service_, key] {
        GError* error = nullptr;
        // The call's own result is not used: a key that was not there raises no error, and
        // removing it counts as success.
        s->clear(&kSchema, nullptr, &error, "service", service.c_str(), "key", key.c_str(),
                 nullptr);
        return error ? taken(*s, error) : std::string();
    });
    if (!answer) return Error{"the keyring did not answer in time"};
    if (!answer->empty()) return Error{*answer};
    std::lock_guard lock(mu_);
    // Recorded as absent instead of erased, so the next lookup needs no keyring call.
    known_[key] = Lookup{Status::absent, {}, {}};
    return true;
}

}  // namespace meshdeck::desktop
