#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "config/secrets.h"
#include "history/recorder.h"
#include "platform/clock.h"
#include "ui/element.h"
#include "verdict/service.h"
#include "verdict/verdict.h"
#include "views/history.h"
#include "views/pieces.h"
#include "views/setup.h"

namespace meshdeck {

// What the router hands a detail screen at each build: its service's latest reading (of the
// snapshot type its module declares) with the verdict judged on it, its history panel, the
// program's start, a passing line for its foot and whether credentials were saved from its
// form.
struct screenBuild {
    std::shared_ptr<const void> reading;
    const verdict& judged;
    historyPanel history;
    Time since;
    std::string_view note;
    bool saved = false;
};

// What a build of a detail screen asked for: back, a refresh, a set-up form's action.
struct screenAnswer {
    ScreenAction action = ScreenAction::none;
    SetupAction setup = SetupAction::none;
};

// A service's detail screen with what it keeps between builds: its lists, filter, set-up
// form, sub-screens, and the history range it shows. UI thread only.
class serviceScreen {
  public:
    virtual ~serviceScreen() = default;

    virtual screenAnswer build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) = 0;
    // Escape on the screen: true when the screen took it (an open form, a filter set, a
    // sub-screen); otherwise the router goes back to the overview.
    virtual bool dismiss() { return false; }
    // Ctrl+F and "/": the list's filter takes the focus.
    virtual void find() {}
    // Ctrl+, and the overview's "Settings…": the set-up form, opened (none: nothing).
    virtual void setUp() {}
    // What the set-up form's buttons run (none: the screen has no form).
    virtual std::optional<setupSteps> setupStepsFor(std::shared_ptr<const credentialChain>) {
        return std::nullopt;
    }

    historyRange range() const { return range_; }
    // The history range, as its toggle chooses it (its incidents shown a few again).
    void chooseRange(historyRange r) {
        range_ = r;
        expanded_ = false;
    }
    // The panel under the header: `view` at `now`, the service's `index`, `latest` its
    // newest verdict.
    historyPanel panel(std::shared_ptr<const historyView> view, std::size_t index, Millis now,
                       const verdict* latest);
    bool expanded() const { return expanded_; }

  private:
    historyRange range_{};
    bool expanded_ = false;  // the incidents shown all
    ui::ListState incidents_;
};

// A service declared once: its id and names, its card's key on the overview, whether
// "Settings…" offers its set-up form, and its detail screen's state. The registry lists the
// modules in card order.
struct serviceModule {
    Service id;
    std::string_view name;        // "Tailscale": the card's title, the check's lines
    std::string_view lowerName;   // "tailscale": the check's arguments, metrics, the export
    std::string_view cardKey;     // "ts"
    std::string_view setUpLabel;  // "Cloudflare…" in "Settings…" (empty: no set-up form)
    std::unique_ptr<serviceScreen> (*screen)();
    // Whether credentials were saved from its form, as the settings say (none: no form).
    bool (*savedFromWindow)() = nullptr;
};

}  // namespace meshdeck
