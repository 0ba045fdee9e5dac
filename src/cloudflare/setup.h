#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloudflare/client.h"
#include "ui/element.h"

namespace meshdeck {

// Why a token typed into the form cannot be used, or nothing: empty or blank, or holding a
// control character.
std::optional<std::string> cfTokenProblem(std::string_view token);

// A check of a token against the API: "token active" or the API's own error, then whether
// the zones can be listed. `ok` when the token is active.
struct cfTokenCheck {
    bool ok = false;
    std::string text;
};
cfTokenCheck checkCloudflareToken(const std::string& token, std::string_view apiBase = kCFAPIBase);

// Saves the token in the keyring and notes in the settings that it is there; with an
// empty token removes both. What went wrong, said for the form, or nothing; `noKeyring`
// when no keyring answered or it refused (the credential file is then offered instead).
struct cfSaveFailure {
    std::string text;
    bool noKeyring = false;
};
std::optional<cfSaveFailure> saveCloudflareToken(const std::string& token);

// Where no keyring keeps it: the token written to the credential file, created private
// (0600) and whole. An existing file is replaced only when `replace`; otherwise, and on
// any failure, what to say.
std::optional<std::string> writeCloudflareEnvFile(const std::string& token, bool replace);

// The Cloudflare set-up form's state, kept by the app while the program runs.
struct cfSetupForm {
    bool open = false;
    std::string token;
    bool reveal = false;
    std::string message;  // beside the field: a problem, a check's result, a save's failure
    bool messageBad = false;
    bool busy = false;        // a check or a save under way
    bool focusToken = false;  // the token field takes the focus at the next build
    bool offerFile = false;   // no keyring: "Write to cloudflare.env" is offered
    bool fileExists = false;  // and the file is there: "Replace" is asked for

    void show() {
        open = true;
        focusToken = true;
        message.clear();
    }
};

enum class SetupAction { none, check, save, cancel, remove, writeFile, replaceFile };

// The form: "API token" (a secret field with "Show"/"Hide"), its message, then "Check",
// "Save", "Cancel", and "Remove saved credentials" when a token was saved from here.
SetupAction cloudflareSetupForm(ui::Ctx& c, const ui::Theme& t, cfSetupForm& form, bool saved);

}  // namespace meshdeck
