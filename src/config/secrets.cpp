#include "config/secrets.h"

#include <mutex>

namespace meshdeck {
namespace {

std::mutex storeMu;
std::shared_ptr<SecretStore>& slot() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

}  // namespace

void setSecretStore(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(storeMu);
    slot() = std::move(store);
}

std::shared_ptr<SecretStore> secretStore() {
    std::lock_guard lock(storeMu);
    return slot();
}

}  // namespace meshdeck
