/*
 * Carries a set-up form's action through to its end. Slow steps run in a background closure that
 * returns a second closure, and only that second one touches the form, `saved_` or the hooks. Both
 * hold copies of the steps, while `this` is held as a plain pointer, so the flow must outlive the
 * work it started. A failure leaves the form open with its message; a success resets it and then
 * refreshes the service.
 */
#include "shell/setup_flow.h"

#include "config/secrets.h"
#include "monitor/registry.h"

namespace meshdeck {

// An empty `first` means no source was found, and one equal to `savedTo` means the new credential
// is the one in use; neither needs a word.
void setupFlow::tellWhatComesFirst(const setupSteps& steps, const std::string& first,
                                   std::string_view savedTo) {
    if (!first.empty() && first != savedTo)
        hooks_.flash("Saved; " + sourceLine(steps.what, first) + " is used first");
}

// A module without a reader leaves the entry unset, and the answer is then false. Once set, by the
// reader or by run(), the entry is not read again.
bool setupFlow::saved(Service service) {
    std::optional<bool>& known = saved_[service];
    if (!known)
        if (const auto read = moduleOf(service).savedFromWindow) known = read();
    return known.value_or(false);
}

void setupFlow::run(SetupAction action, const setupSteps& steps) {
    setupState& form = *steps.form;
    switch (action) {
        case SetupAction::none:
            return;
        case SetupAction::cancel:
            steps.reset();  // what was typed goes with the form
            return;
        case SetupAction::check:
            form.busy = true;
            form.message = "Checking…";
            form.messageBad = false;
            hooks_.inBackground([steps] {
                auto show = steps.check();
                return std::function<void()>([steps, show] {
                    steps.form->busy = false;
                    show();
                });
            });
            return;
        case SetupAction::writeFile:
        case SetupAction::replaceFile: {
            // Only offered when no keyring took the save; the file is private and whole.
            if (auto failed = steps.writeFile(action == SetupAction::replaceFile)) {
                form.message = *failed;
                form.messageBad = true;
                // A failed first write leads to the offer to replace; a failed replacement does
                // not offer it again.
                form.fileExists = action == SetupAction::writeFile;
                return;
            }
            steps.reset();
            // A variable still comes first: said as for a save to the keyring.
            hooks_.inBackground([this, steps] {
                const std::string first = steps.sourceInUse();
                return std::function<void()>([this, steps, first] {
                    tellWhatComesFirst(steps, first, steps.filePath);
                    hooks_.refresh(steps.service);
                });
            });
            return;
        }
        case SetupAction::save:
        case SetupAction::remove: {
            form.busy = true;
            const bool save = action == SetupAction::save;
            hooks_.inBackground([this, steps, save] {
                auto failed = steps.save(save);
                // A variable or a file still comes first: the save says so.
                const std::string first = failed ? "" : steps.sourceInUse();
                return std::function<void()>([this, steps, save, failed, first] {
                    setupState& form = *steps.form;
                    form.busy = false;
                    if (failed) {  // the form stays, with what went wrong
                        form.message = failed->text;
                        form.messageBad = true;
                        // The file is offered for a save that found no keyring, not for a removal
                        // or for other failures.
                        form.offerFile = save && failed->noKeyring;
                        if (form.offerFile)
                            form.message += "; write it to " + steps.filePath + " instead?";
                        return;
                    }
                    steps.reset();
                    saved_[steps.service] = save;
                    if (save) tellWhatComesFirst(steps, first, kKeyringSource);
                    hooks_.refresh(steps.service);
                });
            });
            return;
        }
    }
}

}  // namespace meshdeck
