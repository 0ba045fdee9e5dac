#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "verdict/service.h"
#include "views/setup.h"

namespace meshdeck {

// The flow every set-up form shares, over the steps its service declares: a check or a
// save runs off the window's thread and comes back to the form; a save or a credential
// file written closes the form and refreshes the service at once, and a save that a
// variable or a file would override (a file written, a variable) says so. UI thread only.
class setupFlow {
  public:
    struct hooks {
        // Runs the work on a thread of its own; what it answers runs on the UI thread.
        std::function<void(std::function<std::function<void()>()>)> inBackground;
        std::function<void(Service)> refresh;
        std::function<void(std::string)> flash;  // a line on the screen's foot for a while
    };
    explicit setupFlow(hooks h) : hooks_(std::move(h)) {}

    void run(SetupAction action, const setupSteps& steps);
    // Whether credentials were saved from the service's form (read from the settings when
    // first asked, then kept as the flow saves and removes).
    bool saved(Service service);

  private:
    // Where the credential in use comes from (`first`) when that is not where it was just
    // saved: a variable, or a file before the keyring. Said on the screen's foot.
    void tellWhatComesFirst(const setupSteps& steps, const std::string& first,
                            std::string_view savedTo);

    hooks hooks_;
    std::map<Service, std::optional<bool>> saved_;
};

}  // namespace meshdeck
