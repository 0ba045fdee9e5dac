#pragma once

#include <string>

#include "tailscale/screen.h"
#include "views/filter.h"
#include "views/module.h"

namespace meshdeck {

// The Tailscale screen's own state: the peers' list and its filter; the watch and the
// tailnet's controls the window hands it before each build.
class tailscaleScreenState final : public serviceScreen {
  public:
    screenAnswer build(ui::Ctx& c, const ui::Theme& t, const screenBuild& in) override;
    bool dismiss() override;
    void find() override { peerFilter_.requestFocus(); }
    // A watched peer's notification was chosen: the list, filtered to it.
    void showPeer(const std::string& name);

    const ui::ListState& peerList() const { return peerList_; }
    ListFilter& peerFilter() { return peerFilter_; }

    PeerWatch watch;
    TailnetControls controls;

  private:
    ui::ListState peerList_;
    ListFilter peerFilter_;
};

const serviceModule& tailscaleModule();

}  // namespace meshdeck
