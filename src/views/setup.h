#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/element.h"

namespace meshdeck {

// "token from the keyring", "credentials from umami.env", "token from CLOUDFLARE_API_TOKEN":
// `what` and where it came from (a file by its name); "" without a source.
std::string sourceLine(std::string_view what, std::string_view source);

// What a set-up form's buttons asked for.
enum class SetupAction { none, check, save, cancel, remove, writeFile, replaceFile };

// What went wrong saving, said for the form; `noKeyring` when no keyring answered or it
// refused (the credential file is then offered instead).
struct setupFailure {
    std::string text;
    bool noKeyring = false;
};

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
