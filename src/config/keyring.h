#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "config/secrets.h"

namespace meshdeck {

// The Secret Service keyring (GNOME Keyring, KWallet) through libsecret, loaded on first
// use, so that a program that never asks does not map it; no GUI toolkit is needed, so
// the headless modes read what the window saved. Items are kept under the attributes
// service "dev.quillon.meshdeck" and key (the setting's name). Each answer is kept in
// memory for the process after the first: the keyring is asked once per key. A keyring
// that does not answer within `patience` counts as unavailable for that call. A locked
// one is unlocked by the desktop's own prompt, never by the program; without `prompt`
// (no desktop to show one) it is not asked to, and answers unavailable and locked.
class Keyring final : public SecretStore {
  public:
    struct Options {
        std::chrono::milliseconds patience = std::chrono::seconds(5);
        bool prompt = true;
    };
    explicit Keyring(std::string service) : Keyring(std::move(service), Options{}) {}
    Keyring(std::string service, Options options);

    Lookup lookup(const std::string& key) override;
    Result<bool> store(const std::string& key, const std::string& label,
                       const std::string& value) override;
    Result<bool> remove(const std::string& key) override;

  private:
    std::string service_;
    Options options_;
    std::mutex mu_;
    std::map<std::string, Lookup> known_;  // answers found or absent
};

}  // namespace meshdeck
