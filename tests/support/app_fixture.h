#pragma once

// The window's state as the shell tests use it: an app over monitors of its own, whose
// fetches answer empty readings until a test sets its own, and credentials with no keyring
// unless a test gives one.

#include <memory>

#include "monitor/registry.h"
#include "shell/app.h"

namespace meshdeck::testing {

template <class Snapshot>
std::function<Snapshot()> emptyReading() {
    return [] {
        Snapshot s;
        s.FetchedAt = now();
        return s;
    };
}

struct ownedServices {
    explicit ownedServices(std::shared_ptr<const credentialChain> c) : credentials(std::move(c)) {
        owned.tailscale.setFetch(emptyReading<statusSnapshot>());
        owned.cloudflare.setFetch(emptyReading<cfSnapshot>());
        owned.umami.setFetch(emptyReading<umamiSnapshot>());
    }
    std::shared_ptr<const credentialChain> credentials;
    monitors owned{credentials};
};

class testApp : private ownedServices, public app {
  public:
    explicit testApp(std::shared_ptr<const credentialChain> credentials =
                         std::make_shared<const credentialChain>())
        : ownedServices(std::move(credentials)), app(owned, this->credentials) {}

    // Waits until every refresh a press started (a "Refresh", a command) has stored its
    // reading: what the presses fetched is then all there is to count.
    void waitForPresses() {
        for (monitor* m : services().all()) m->waitForPresses();
    }
};

}  // namespace meshdeck::testing
