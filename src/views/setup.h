#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/setup.h"
#include "ui/element.h"
#include "verdict/service.h"

namespace meshdeck {

// "token from the keyring", "credentials from umami.env", "token from CLOUDFLARE_API_TOKEN":
// `what` and where it came from (a file by its name); "" without a source.
std::string sourceLine(std::string_view what, std::string_view source);

// What a set-up form's buttons asked for.
enum class SetupAction { none, check, save, cancel, remove, writeFile, replaceFile };

// What every set-up form keeps besides its fields, while the program runs.
struct setupState {
    bool open = false;
    bool reveal = false;  // the secret shown as typed
    std::string message;  // under the fields: a check's result, a save's failure
    bool messageBad = false;
    bool busy = false;        // a check or a save under way
    bool focusFirst = false;  // the first field takes the focus at the next build
    bool offerFile = false;   // no keyring: writing the credential file is offered
    bool fileExists = false;  // and the file is there: "Replace" is asked for

    void show() {
        open = true;
        focusFirst = true;
        message.clear();
    }
};

// What one service's form does, for the flow every form shares (run by the window). Each
// step but `writeFile` runs off the window's thread.
struct setupSteps {
    Service service = Service::tailscale;
    setupState* form = nullptr;
    std::function<void()> reset;  // closes the form and forgets what was typed
    // Checks what was typed; answers what shows the result on the form (on the window's
    // thread).
    std::function<std::function<void()>()> check;
    // Saves what was typed (or, asked with false, removes what was saved).
    std::function<std::optional<setupFailure>(bool save)> save;
    // Where the credential in use comes from now, after a save.
    std::function<std::string()> sourceInUse;
    // Where no keyring took the save: the credential file, replacing one only when asked.
    std::function<std::optional<std::string>(bool replace)> writeFile;
    std::string filePath;
    std::string what;  // "token", "credentials": as the lines about it name it
};

// A labelled field: the label above it, a problem with what was typed under it in the
// danger colour. With `secret` it is masked and has "Show"/"Hide". True when edited.
struct fieldOptions {
    std::string_view key;
    std::string_view label;
    std::string_view placeholder;
    bool secret = false;
    std::string_view problem;
};
bool setupField(ui::Ctx& c, const ui::Theme& t, setupState& form, std::string& value,
                const fieldOptions& options);

// The form's message, then "Check", "Save", "Cancel", the offer to write `fileName` (or
// "Replace") when no keyring took the save, and "Remove saved credentials" when `saved`.
SetupAction setupButtons(ui::Ctx& c, const ui::Theme& t, const setupState& form, bool saved,
                         std::string_view fileName);

}  // namespace meshdeck
