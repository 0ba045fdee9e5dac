#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace meshdeck {

// Where saved secrets live: the desktop's keyring. The fetches ask it from their own
// threads.
class SecretStore {
  public:
    enum class Status { found, absent, unavailable };
    struct Lookup {
        Status status = Status::absent;
        std::string value;
        std::string error;    // unavailable: why
        bool locked = false;  // unavailable because the keyring is locked
    };

    virtual ~SecretStore() = default;
    // Blocks for at most a few seconds; a store that does not answer is unavailable.
    virtual Lookup lookup(const std::string& key) = 0;
    // `label` is what the keyring's own manager shows for the item.
    virtual Result<bool> store(const std::string& key, const std::string& label,
                               const std::string& value) = 0;
    virtual Result<bool> remove(const std::string& key) = 0;
};

// The environment variables credentials are read from: Cloudflare's token (looked for in
// this order) and, by the start of their names, every Umami setting. They are this
// program's own: no program it starts is given them.
inline constexpr std::string_view kCloudflareTokenVariables[] = {"CLOUDFLARE_API_TOKEN",
                                                                 "CF_API_TOKEN"};
inline constexpr std::string_view kUmamiVariablesStart = "UMAMI_";
bool isCredentialVariable(std::string_view name);

// Where a setting saved from the window is said to come from.
inline constexpr std::string_view kKeyringSource = "the keyring";

// Where credentials come from, in order: the environment, the credential files in the
// configuration folder, then what was saved from the window (the settings file, and the
// keyring for the secrets the settings say are there: only then is it asked). Made once
// by the program's start and handed to what fetches and saves; nothing of it is global.
class credentialChain {
  public:
    // No keyring: nothing saved there is found, and nothing can be saved.
    credentialChain() = default;
    explicit credentialChain(std::shared_ptr<SecretStore> keyring)
        : keyring_(std::move(keyring)) {}

    SecretStore* keyring() const { return keyring_.get(); }
    // The secret saved under `key` from the window, which the settings say is in the
    // keyring; unavailable with "no keyring" when there is none to ask.
    SecretStore::Lookup saved(const std::string& key) const;
    // Why a saved secret could not be read, as a detail line says it: "keyring locked",
    // "no keyring" (any other failure of the keyring).
    static std::string unavailableNote(const SecretStore::Lookup& l);

  private:
    std::shared_ptr<SecretStore> keyring_;
};

}  // namespace meshdeck
