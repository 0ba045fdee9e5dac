#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace meshdeck {

// Where saved secrets live: the desktop's keyring, given by the program at start. The
// fetches ask it from their own threads; with none given (tests, the headless modes)
// nothing is saved and nothing is found.
class SecretStore {
  public:
    enum class Status { found, absent, unavailable };
    struct Lookup {
        Status status = Status::absent;
        std::string value;
        std::string error;  // unavailable: why
    };

    virtual ~SecretStore() = default;
    // Blocks for at most a few seconds; a store that does not answer is unavailable.
    virtual Lookup lookup(const std::string& key) = 0;
    // `label` is what the keyring's own manager shows for the item.
    virtual Result<bool> store(const std::string& key, const std::string& label,
                               const std::string& value) = 0;
    virtual Result<bool> remove(const std::string& key) = 0;
};

// Where a setting saved from the window is said to come from.
inline constexpr std::string_view kKeyringSource = "the keyring";

void setSecretStore(std::shared_ptr<SecretStore> store);
std::shared_ptr<SecretStore> secretStore();

}  // namespace meshdeck
