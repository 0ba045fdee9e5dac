/*
 * Tells which environment variables carry credentials, and passes lookups of saved secrets on to
 * the keyring, answering unavailable itself when it holds none.
 */
#include "config/secrets.h"

#include <algorithm>

namespace meshdeck {

bool isCredentialVariable(std::string_view name) {
    // Umami names match by their start, Cloudflare's only whole.
    return name.starts_with(kUmamiVariablesStart) ||
           std::ranges::find(kCloudflareTokenVariables, name) !=
               std::end(kCloudflareTokenVariables);
}

SecretStore::Lookup credentialChain::saved(const std::string& key) const {
    if (!keyring_) return {SecretStore::Status::unavailable, {}, "no keyring", false};
    return keyring_->lookup(key);
}

std::string credentialChain::unavailableNote(const SecretStore::Lookup& l) {
    if (l.status != SecretStore::Status::unavailable) return "";
    return l.locked ? "keyring locked" : "no keyring";
}

}  // namespace meshdeck
