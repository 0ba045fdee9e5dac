#pragma once

#include <string>

#include "platform/result.h"
#include "platform/text.h"

namespace meshdeck {

// What went wrong saving credentials, said for the set-up form; `noKeyring` when no
// keyring answered or it refused (the credential file is then offered instead).
struct setupFailure {
    std::string text;
    bool noKeyring = false;
};

inline constexpr const char* kNoKeyringRunning = "No keyring is running on this desktop";

// A keyring that did not take a save, as the form says it; the credential file is offered
// either way. None running is said so, not in the bus's words.
inline setupFailure keyringRefused(const Error& e) {
    if (e.kind == ErrorKind::noService) return {kNoKeyringRunning, true};
    return {"No keyring took it (" + clipError(e.text) + ")", true};
}

}  // namespace meshdeck
