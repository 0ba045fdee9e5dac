/*
 * Draws the parts that set-up forms share: the line naming a credential's source, a labelled field
 * and the row of buttons. No check or save runs here: setupField edits the caller's string in
 * place, and setupButtons returns the action pressed for the caller to carry out. Both work from
 * one setupState, which setupField also changes.
 */
#include "views/setup.h"

namespace meshdeck {

std::string sourceLine(std::string_view what, std::string_view source) {
    if (source.empty()) return "";
    const auto slash = source.rfind('/');
    // "conf/umami.env" becomes "umami.env"; a source without a slash, such as a variable's name,
    // is kept whole.
    return std::string(what) + " from " +
           std::string(slash == source.npos ? source : source.substr(slash + 1));
}

bool setupField(ui::Ctx& c, const ui::Theme& t, setupState& form, std::string& value,
                const fieldOptions& options) {
    bool edited = false;
    c.column({.fillWidth = true, .gap = 4}, [&] {
        c.text(options.label, ui::styled(t.detail, {.color = t.muted}));
        c.row({.fillWidth = true, .gap = 8, .align = ui::Align::Center}, [&] {
            ui::Ref field;
            c.key(options.key);
            const ui::Style style = ui::styled(t.body, {.grow = 1});
            edited = options.secret
                         ? c.secretField(value, options.placeholder, form.reveal, style, &field)
                         : c.textField(value, options.placeholder, style, &field);
            if (form.focusFirst) c.focus(field);
            // Cleared by the first field drawn, so later fields of the same build do not take the
            // focus from it.
            form.focusFirst = false;
            if (!options.secret) return;
            c.key(std::string(options.key) + "-reveal");
            c.reserveWidth({"Show", "Hide"});
            // The flag belongs to the form, so its secret fields are shown or hidden together.
            // This field is already drawn by now and changes at the next build.
            if (c.button(form.reveal ? "Hide" : "Show")) form.reveal = !form.reveal;
        });
        if (!options.problem.empty())
            c.text(options.problem, ui::styled(t.detail, {.color = t.danger}));
    });
    return edited;
}

SetupAction setupButtons(ui::Ctx& c, const ui::Theme& t, const setupState& form, bool saved,
                         std::string_view fileName) {
    SetupAction action = SetupAction::none;
    if (!form.message.empty())
        c.text(form.message, ui::styled(t.detail, {.color = form.messageBad ? t.danger : t.muted}));
    // Keyed: the message and a check's websites come before it, and a focused button in it
    // keeps its identity (and so the focus) when they do.
    c.key("setup-buttons");
    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
        c.key("setup-check");
        c.reserveWidth({"Check", "Checking…"});
        // The button is called before `busy` is tested, so it stays in the row while a click on it
        // is ignored. Save and Remove work the same way; Cancel answers even while busy.
        if (c.button(form.busy ? "Checking…" : "Check") && !form.busy) action = SetupAction::check;
        c.key("setup-save");
        if (c.button("Save") && !form.busy) action = SetupAction::save;
        c.key("setup-cancel");
        if (c.button("Cancel")) action = SetupAction::cancel;
        if (form.offerFile) {
            c.key("setup-file");
            // One flag picks both label and action, so replacing a file is asked for only by a
            // button that says so.
            if (form.fileExists ? c.button("Replace")
                                : c.button("Write to " + std::string(fileName)))
                action = form.fileExists ? SetupAction::replaceFile : SetupAction::writeFile;
        }
        // An empty box takes the spare width and keeps the removal button apart at the row's far
        // end.
        c.box({.grow = 1});
        c.key("setup-remove");
        if (saved && c.button("Remove saved credentials") && !form.busy)
            action = SetupAction::remove;
    });
    return action;
}

}  // namespace meshdeck
