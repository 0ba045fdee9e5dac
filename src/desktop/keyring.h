#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "config/secrets.h"

namespace meshdeck::desktop {

// The Secret Service keyring (GNOME Keyring, KWallet) through libsecret, loaded on first
// use, so that a program that never asks does not map it. Items are kept under the
// attributes service "dev.quillon.meshdeck" and key (the setting's name). Each answer is
// kept in memory for the process after the first: the keyring is asked once per key. A
// keyring that does not answer within `patience` counts as unavailable for that call; a
// locked one is unlocked by the desktop's own prompt, never by the program.
class Keyring final : public SecretStore {
  public:
    explicit Keyring(std::string service,
                     std::chrono::milliseconds patience = std::chrono::seconds(5));

    Lookup lookup(const std::string& key) override;
    Result<bool> store(const std::string& key, const std::string& label,
                       const std::string& value) override;
    Result<bool> remove(const std::string& key) override;

  private:
    std::string service_;
    std::chrono::milliseconds patience_;
    std::mutex mu_;
    std::map<std::string, Lookup> known_;  // answers found or absent
};

}  // namespace meshdeck::desktop
