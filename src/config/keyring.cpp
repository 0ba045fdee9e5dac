#include "config/keyring.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <future>
#include <optional>
#include <thread>

namespace meshdeck {
namespace {

// libsecret's calls, looked up when the keyring is first used.
struct Secret {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) free = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    // Searching without unlocking, for a program that may not prompt.
    decltype(&::secret_service_search_sync) search = nullptr;
    decltype(&::secret_attributes_build) attributes = nullptr;
    decltype(&::secret_item_get_locked) locked = nullptr;
    decltype(&::secret_item_get_secret) secret = nullptr;
    decltype(&::secret_value_get_text) text = nullptr;
    decltype(&::secret_value_unref) valueUnref = nullptr;
    decltype(&::g_hash_table_unref) tableUnref = nullptr;
    decltype(&::g_list_free_full) listFree = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    // Whose error it is: the bus's, or the connection's to it.
    decltype(&::g_dbus_error_quark) dbusErrors = nullptr;
    decltype(&::g_io_error_quark) ioErrors = nullptr;

    static const Secret* get() {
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
            s->errorFree = reinterpret_cast<decltype(errorFree)>(dlsym(handle, "g_error_free"));
            s->search = reinterpret_cast<decltype(search)>(
                dlsym(handle, "secret_service_search_sync"));
            s->attributes =
                reinterpret_cast<decltype(attributes)>(dlsym(handle, "secret_attributes_build"));
            s->locked = reinterpret_cast<decltype(locked)>(dlsym(handle, "secret_item_get_locked"));
            s->secret = reinterpret_cast<decltype(secret)>(dlsym(handle, "secret_item_get_secret"));
            s->text = reinterpret_cast<decltype(text)>(dlsym(handle, "secret_value_get_text"));
            s->valueUnref =
                reinterpret_cast<decltype(valueUnref)>(dlsym(handle, "secret_value_unref"));
            s->tableUnref =
                reinterpret_cast<decltype(tableUnref)>(dlsym(handle, "g_hash_table_unref"));
            s->listFree = reinterpret_cast<decltype(listFree)>(dlsym(handle, "g_list_free_full"));
            s->objectUnref =
                reinterpret_cast<decltype(objectUnref)>(dlsym(handle, "g_object_unref"));
            s->dbusErrors =
                reinterpret_cast<decltype(dbusErrors)>(dlsym(handle, "g_dbus_error_quark"));
            s->ioErrors = reinterpret_cast<decltype(ioErrors)>(dlsym(handle, "g_io_error_quark"));
            if (!s->lookup || !s->store || !s->clear || !s->free || !s->errorFree || !s->search ||
                !s->attributes || !s->locked || !s->secret || !s->text || !s->valueUnref ||
                !s->tableUnref || !s->listFree || !s->objectUnref || !s->dbusErrors || !s->ioErrors)
                return static_cast<Secret*>(nullptr);
            return s;
        }();
        return loaded;
    }
};

// The entry with a null name ends the attribute list. The detached threads point at this schema,
// so it has to stay a static object.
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
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) s.errorFree(error);
    return text;
}

// Whether the error says that no keyring runs: nothing on the session bus offers the Secret
// Service ("The name org.freedesktop.secrets was not provided by any .service files"), or
// there is no session bus to ask: none to start without a display ("Cannot autolaunch
// D-Bus without X11 $DISPLAY"), or none at its address.
bool noKeyringRunning(const Secret& s, const GError* error) {
    if (error->domain == s.dbusErrors())
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
               error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER;
    return error->domain == s.ioErrors() &&
           (error->code == G_IO_ERROR_FAILED || error->code == G_IO_ERROR_NOT_FOUND ||
            error->code == G_IO_ERROR_CONNECTION_REFUSED);
}

// A store's or a removal's failure as an error of its kind, the GError freed.
std::optional<Error> failure(const Secret& s, GError* error) {
    if (!error) return std::nullopt;
    const ErrorKind kind = noKeyringRunning(s, error) ? ErrorKind::noService : ErrorKind::other;
    return Error{taken(s, error), kind};
}

// Runs `call` on a thread of its own and waits for it at most `patience`: a keyring that
// hangs (a prompt nobody answers, a bus that does not reply) never holds up a poll for
// longer. The thread owns what it uses and ends when the call does.
template <class T, class Call>
std::optional<T> within(std::chrono::milliseconds patience, Call call) {
    // A packaged_task is used because its future does not wait when destroyed; one from std::async
    // would, and the time limit would be lost. After a timeout the call is not cancelled: it may
    // still take effect, and its answer is dropped. The callable must therefore capture by value
    // whatever could go away first.
    std::packaged_task<T()> task(std::move(call));
    auto answer = task.get_future();
    std::thread(std::move(task)).detach();
    if (answer.wait_for(patience) != std::future_status::ready) return std::nullopt;
    return answer.get();
}

// Looks the item up without unlocking anything: a locked item is reported, not opened.
SecretStore::Lookup lookupWithoutPrompt(const Secret& s, const std::string& service,
                                        const std::string& key) {
    using Lookup = SecretStore::Lookup;
    using Status = SecretStore::Status;
    GHashTable* attributes =
        s.attributes(&kSchema, "service", service.c_str(), "key", key.c_str(), nullptr);
    GError* error = nullptr;
    // SECRET_SEARCH_UNLOCK is left out on purpose: with it the service could show a prompt.
    // LOAD_SECRETS fetches the values of unlocked items along with the search.
    GList* items =
        s.search(nullptr, &kSchema, attributes, SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    // Released before the error is tested, so that both ways out have freed it.
    s.tableUnref(attributes);
    if (error) return Lookup{Status::unavailable, {}, taken(s, error)};
    Lookup answer{Status::absent, {}, {}};
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        // A locked item is noted, but the loop goes on: an unlocked one further along replaces the
        // note with a found value.
        if (s.locked(item)) {
            answer = Lookup{Status::unavailable, {}, "the keyring is locked", true};
            continue;
        }
        if (SecretValue* value = s.secret(item)) {
            const char* text = s.text(value);
            // The text belongs to the value, so it is copied into the answer before the value is
            // released.
            answer = Lookup{Status::found, text ? text : "", {}};
            s.valueUnref(value);
            break;
        }
    }
    // Frees the list and drops the reference held on each item; the loop leaves by break rather
    // than return so that this is reached.
    s.listFree(items, s.objectUnref);
    return answer;
}

}  // namespace

Keyring::Keyring(std::string service, Options options)
    : service_(std::move(service)), options_(options) {}

SecretStore::Lookup Keyring::lookup(const std::string& key) {
    {
        // The lock is dropped before the keyring is asked, so a slow keyring does not hold up
        // lookups of known keys. Two threads may then ask for the same key at once, and the later
        // answer is the one kept.
        std::lock_guard lock(mu_);
        if (auto it = known_.find(key); it != known_.end()) return it->second;
    }
    const Secret* s = Secret::get();
    if (!s) return {Status::unavailable, {}, kNoLibrary};
    auto answer = within<Lookup>(options_.patience, [s, service = service_, key,
                                                     prompt = options_.prompt] {
        if (!prompt) return lookupWithoutPrompt(*s, service, key);
        GError* error = nullptr;
        gchar* value = s->lookup(&kSchema, nullptr, &error, "service", service.c_str(), "key",
                                 key.c_str(), nullptr);
        if (error) return Lookup{Status::unavailable, {}, taken(*s, error)};
        // No value and no error means that the keyring answered and has no such item.
        if (!value) return Lookup{Status::absent, {}, {}};
        Lookup found{Status::found, value, {}};
        s->free(value);  // wiped as it is freed
        return found;
    });
    if (!answer) return {Status::unavailable, {}, "the keyring did not answer in time"};
    // Absent is kept as well as found. Unavailable is not, so a keyring that is unlocked later is
    // noticed at the next lookup.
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
    auto answer =
        within<std::optional<Error>>(options_.patience, [s, service = service_, key, label, value] {
            GError* error = nullptr;
            s->store(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                     &error, "service", service.c_str(), "key", key.c_str(), nullptr);
            return failure(*s, error);
        });
    if (!answer) return Error{"the keyring did not answer in time"};
    if (*answer) return **answer;
    std::lock_guard lock(mu_);
    known_[key] = Lookup{Status::found, value, {}};
    return true;
}

Result<bool> Keyring::remove(const std::string& key) {
    const Secret* s = Secret::get();
    if (!s) return Error{kNoLibrary};
    auto answer = within<std::optional<Error>>(options_.patience, [s, service = service_, key] {
        GError* error = nullptr;
        s->clear(&kSchema, nullptr, &error, "service", service.c_str(), "key", key.c_str(),
                 nullptr);
        return failure(*s, error);
    });
    if (!answer) return Error{"the keyring did not answer in time"};
    if (*answer) return **answer;
    std::lock_guard lock(mu_);
    known_[key] = Lookup{Status::absent, {}, {}};
    return true;
}

}  // namespace meshdeck
