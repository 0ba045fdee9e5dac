#pragma once

#include <string>

namespace meshdeck {

// What went wrong saving credentials, said for the set-up form; `noKeyring` when no
// keyring answered or it refused (the credential file is then offered instead).
struct setupFailure {
    std::string text;
    bool noKeyring = false;
};

}  // namespace meshdeck
