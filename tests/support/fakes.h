#pragma once

// Stand-ins for the clipboard and the keyring, for tests of what uses them.

#include <map>
#include <mutex>
#include <string>

#include "config/secrets.h"
#include "ui/frame.h"

namespace meshdeck::testing {

struct FakeClipboard final : ui::Clipboard {
    std::string held;
    std::string text() override { return held; }
    void setText(const std::string& t) override { held = t; }
};

// A keyring that answers from a map; `refuses` makes it refuse to store, as a locked
// keyring whose prompt was dismissed does; `unavailable` makes it answer nothing, `locked`
// as a locked one asked without a prompt.
struct MapKeyring final : SecretStore {
    bool refuses = false, unavailable = false, locked = false;
    bool notRunning = false;  // none on the session bus: stores fail as libsecret's do
    std::mutex mu;
    std::map<std::string, std::string> items;

    Lookup lookup(const std::string& key) override {
        std::lock_guard lock(mu);
        if (unavailable || locked) return {Status::unavailable, {}, "no answer", locked};
        auto it = items.find(key);
        return it == items.end() ? Lookup{} : Lookup{Status::found, it->second, {}};
    }
    Result<bool> store(const std::string& key, const std::string&, const std::string& v) override {
        std::lock_guard lock(mu);
        if (refuses) return Error{"Cannot create an item in a locked collection"};
        if (notRunning)
            return Error{"The name org.freedesktop.secrets was not provided by any .service files",
                         ErrorKind::noService};
        items[key] = v;
        return true;
    }
    Result<bool> remove(const std::string& key) override {
        std::lock_guard lock(mu);
        items.erase(key);
        return true;
    }
};

}  // namespace meshdeck::testing
