// Every screen laid out at the window's sizes and read back as data: at 360 × 400 nothing is
// clipped (each element inside its parent, the scrolling part's content included), every
// single-line text and button as wide as its text, every wrapped line within its width
// with no word broken; in a wide window the content column stops at 720 and is centred.
#include <gtest/gtest.h>

#include <set>

#include "cloudflare/record.h"
#include "cloudflare/screen.h"
#include "monitor/registry.h"
#include "shell/overview.h"
#include "support/fake_text.h"
#include "support/judged.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "tailscale/card.h"
#include "tailscale/record.h"
#include "tailscale/screen.h"
#include "ui/frame.h"
#include "umami/form.h"
#include "umami/record.h"
#include "umami/screen.h"
#include "verdict/verdict.h"
#include "views/pieces.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeTextMeasure;
using testing::Tree;

// One instant shared by the clock, the readings and the history, so every age and remaining time
// on the screens is known in advance.
const Time kAt = *parseRFC3339("2026-03-01T00:00:00Z");

// The size clipped() measures a node's text at. A fontSize of 0 means none was set: the theme's
// size applies, less 2 for a badge.
float fontSizeOf(const ui::Node& n, const ui::Theme& t) {
    if (n.style.fontSize > 0) return n.style.fontSize;
    return n.kind == ui::Kind::Badge ? t.fontSize - 2 : t.fontSize;
}

// A button whose padding equals the default Insets counts as having {5, 12}, so its text is
// checked against the room left inside that and not against the full width.
ui::Insets paddingOf(const ui::Node& n) {
    if (n.kind == ui::Kind::Button && n.style.padding == ui::Insets{}) return {5, 12};
    return n.style.padding;
}

// Puts one space between lines, which exposes a broken word: "build-box" split after the hyphen
// comes back as "build- box" and no longer equals the node's text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

// What goes wrong in a laid-out tree, one line each; empty when nothing does.
std::vector<std::string> clipped(const std::vector<ui::Node>& nodes, const ui::Theme& theme,
                                 float width, float height) {
    FakeTextMeasure m;
    std::vector<std::string> out;
    // Half a pixel of tolerance, so that rounding in the layout is not reported as clipping.
    constexpr float e = 0.5f;
    auto name = [&](const ui::Node& n) {
        return n.text.empty() ? "a " + std::to_string(static_cast<int>(n.kind))
                              : "\"" + n.text + "\"";
    };
    for (const ui::Node& n : nodes) {
        const ui::Rect& r = n.rect;
        if (r.w <= 0 || r.h <= 0) continue;  // not shown (a list's rows out of view)
        // Only the sides are held against the window; vertical limits are checked against the
        // parent below, since scrolled content may lie above or below the window.
        if (r.x < -e || r.right() > width + e)
            out.push_back(name(n) + " beyond the window's sides");
        // A negative parent marks a node with nothing around it, which has no container to compare
        // with.
        if (n.parent >= 0) {
            const ui::Node& p = nodes[static_cast<std::size_t>(n.parent)];
            if (r.x < p.rect.x - e || r.right() > p.rect.right() + e)
                out.push_back(name(n) + " wider than what holds it");
            // A list's rows and a scrolling column's content move inside them.
            const bool moves = p.kind == ui::Kind::List || p.style.scroll;
            if (!moves && (r.y < p.rect.y - e || r.bottom() > p.rect.bottom() + e))
                out.push_back(name(n) + " taller than what holds it");
        }
        if (n.kind != ui::Kind::Text && n.kind != ui::Kind::Button && n.kind != ui::Kind::Badge)
            continue;
        const ui::Font font{fontSizeOf(n, theme), n.style.bold};
        const float inner = r.w - paddingOf(n).horizontal();
        // Buttons and badges count as single-line whatever their style says; only a Text node may
        // wrap.
        const bool single = n.style.singleLine || n.kind != ui::Kind::Text;
        if (single) {
            // Measured again with a width no text here reaches, which gives the full length the
            // text needs, not the width it was given.
            const float needs = m.layout(n.text, font, 1e6f, true).width;
            if (needs > inner + e)
                out.push_back(name(n) + " needs " + std::to_string(needs) + " of " +
                              std::to_string(inner));
            continue;
        }
        for (float w : n.block.lineWidths)
            if (w > inner + e) out.push_back(name(n) + " has a line wider than its room");
        std::string_view text = n.text;
        while (text.ends_with(' ')) text.remove_suffix(1);  // a piece before a coloured one
        // The lines are compared with the text as a whole, so a dropped or elided word is reported
        // here as well as a split one.
        if (joined(n.block.lines) != text) out.push_back(name(n) + " breaks inside a word");
        // Text made of pieces may wrap only after a "·", so every line but the last has to end
        // with one. Writing k + 1 < size() keeps an empty list from wrapping round, as size() - 1
        // would.
        if (n.style.pieces)
            for (std::size_t k = 0; k + 1 < n.block.lines.size(); ++k)
                if (!n.block.lines[k].ends_with("·"))
                    out.push_back(name(n) + " breaks inside a piece");
    }
    if (height <= 0) out.push_back("no height");
    return out;
}

// Returns the first scrolling node in frame order, or null when there is none. The pointer leads
// into the given vector, so fetch it again after each build.
const ui::Node* scroller(const std::vector<ui::Node>& nodes) {
    for (const ui::Node& n : nodes)
        if (n.style.scroll) return &n;
    return nullptr;
}

// Lays screens out through one frame that lasts for the whole test, so focus and scroll position
// carry over from one layOut() to the next. The tests that press Tab and then lay out again depend
// on this.
class Room : public ::testing::Test {
  protected:
    // Lays out a screen at a size, scrolled to its end when `end`.
    Tree layOut(const std::function<void(ui::Ctx&)>& screen, float w, float h, bool end = false) {
        auto view = [&](ui::Ctx& c) { c.column({.fill = true}, [&] { screen(c); }); };
        frame.build(view, theme, w, h);
        if (end) {
            // Scrolling takes two builds: the first gives the scroller its place, the wheel then
            // turns one pixel inside its corner by far more than any content here is tall, and the
            // second build lays the screen out at the new position. A screen with no scroller is
            // just built twice.
            if (const ui::Node* s = scroller(frame.nodes()))
                frame.wheel(s->rect.x + 1, s->rect.y + 1, 100000);
            frame.build(view, theme, w, h);
        }
        return Tree{frame.nodes()};
    }
    void expectRoomy(const std::function<void(ui::Ctx&)>& screen, const char* what) {
        // Both positions are tried because a fault in the last rows would not show while they are
        // out of view.
        for (bool end : {false, true}) {
            layOut(screen, 360, 400, end);
            EXPECT_EQ(clipped(frame.nodes(), theme, 360, 400), std::vector<std::string>{})
                << what << (end ? " scrolled to its end" : "");
        }
    }
    // At 1280 the content is 720 wide and centred; `end` (a header's last button) ends at
    // its right edge.
    void expectCapped(const std::function<void(ui::Ctx&)>& screen, const std::string& end) {
        Tree t = layOut(screen, 1280, 900);
        int column = -1;
        // The content column is recognised by its maximum width. With no such node the index stays
        // at -1, and the assertion below stops before it is used.
        for (std::size_t i = 0; i < frame.nodes().size(); ++i)
            if (frame.nodes()[i].style.maxWidth == kContentWidth) column = static_cast<int>(i);
        ASSERT_GE(column, 0) << end;
        EXPECT_EQ(t.at(column).rect.w, 720) << end;
        EXPECT_EQ(t.at(column).rect.x, (1280 - 720) / 2) << end;
        ASSERT_GE(t.find(end), 0) << end;
        // The column starts at (1280 - 720) / 2 = 280 and ends at 280 + 720 = 1000, which is also
        // 1280 - 280.
        EXPECT_EQ(t.at(t.find(end)).rect.right(), 1280 - (1280 - 720) / 2) << end;
    }

    ScopedNow clock{[] { return kAt; }};
    FakeTextMeasure measure;
    // Built from measure, so measure has to be declared above it.
    ui::Frame frame{measure};
    ui::Theme theme = ui::Theme::light();
    ui::ListState list, incidents;
};

// A day with incidents whose lines are longer than a narrow window.
std::shared_ptr<historyView> pastDay() {
    auto view = std::make_shared<historyView>(historyView::of(serviceModules().size()));
    for (serviceHistory& h : view->services) {
        // Times in the history are milliseconds: the strip starts 24 hours before kAt, and its 48
        // buckets come to half an hour each.
        h.stripStart = unixMillis(kAt) - 24 * 3600 * 1000;
        h.buckets.resize(48);
        h.share = 0.988;
        h.incidentCount = 2;
        // One incident that ended, from 60 to 30 minutes before kAt, and one begun 10 minutes
        // before it and still open, which has no end. Together they cover both forms of the line.
        h.incidents = {
            {.label = "× Stopped",
             .reason = "the daemon stopped answering on its socket",
             .first = unixMillis(kAt) - 3600 * 1000,
             .end = unixMillis(kAt) - 1800 * 1000},
            {.label = "! Needs login", .first = unixMillis(kAt) - 600 * 1000, .open = true}};
    }
    return view;
}

statusSnapshot tailnet() {
    statusSnapshot s;
    s.BackendState = "Running";
    s.Hostname = "ops-laptop";
    s.IPv4 = "100.101.22.7";
    s.KeyExpiry = addDuration(kAt, 5 * 24h + 3h);
    s.FetchedAt = kAt;
    // Twelve peers give the list more rows than a 400-high window can show. Peers 0, 3, 6 and 9
    // are offline, the other eight online, and peer 2 alone can be an exit node.
    for (int i = 0; i < 12; ++i) {
        peerInfo p;
        p.ID = "n" + std::to_string(i);
        p.Hostname = i == 0 ? "build-box" : "peer-" + std::to_string(i);
        p.IPv4 = "100.88.14." + std::to_string(i);
        p.OS = "linux";
        p.Online = i % 3 != 0;
        p.Relay = "fra";
        p.ExitNodeOpt = i == 2;
        p.KeyExpiry = addDuration(kAt, 6 * 24h);
        s.Peers.push_back(p);
    }
    return s;
}

TEST_F(Room, TheTailscaleScreenAtItsSmallest) {
    auto shared = std::make_shared<const statusSnapshot>(tailnet());
    // The screen gets only a pointer to this, as with the filter and the history, so it has to
    // live as long as the lambda is used.
    const tsControls offered{
        .Profiles = {
            {.ID = "a1", .Tailnet = "example.org", .Account = "ops@example.org", .Current = true}}};
    ListFilter filter;
    auto past = pastDay();
    const verdict judged = testing::readingOf(*shared);
    auto screen = [&](ui::Ctx& c) {
        tailscaleScreen(c, theme, shared, judged, list, kAt,
                        {.filter = &filter,
                         .history = {.view = past, .incidents = &incidents, .now = unixMillis(kAt)},
                         .controls = {.offered = &offered, .act = [](tsAction) {}}});
    };
    expectRoomy(screen, "Tailscale");
    Tree t = layOut(screen, 360, 400);
    // A fontSize of 0 means no size of their own, so these labels all take the theme's and none
    // has been shrunk to fit.
    for (const char* label :
         {"Disconnect", "Exit node: none", "Account: ops@example.org", "Refresh", "‹ Overview"})
        EXPECT_EQ(t.at(t.find(label)).style.fontSize, 0) << label;  // one size
    EXPECT_TRUE(t.has("key expires in 6 d"));
    // Measured without scrolling: the footer ends 16 above the window's bottom edge, at 384,
    // though the content is longer than the window.
    EXPECT_EQ(t.at(t.find("auto 5s")).rect.bottom(), 400 - 16);  // pinned
    expectCapped(screen, "Refresh");
}

TEST_F(Room, TheCloudflareScreenAtItsSmallest) {
    cfSnapshot s;
    s.UserEmail = "ops@example.com";
    s.Accounts = {{"a1", "Ops Account", "standard"}, {"a2", "Side", "standard"}};
    // Zone 1 alone is pending, and odd zones belong to "Side" and even ones to "Ops Account", so
    // both statuses and both accounts are laid out.
    for (int i = 0; i < 9; ++i)
        s.Zones.push_back(
            cfZone{.ID = "z" + std::to_string(i),
                   .Name = "zone-" + std::to_string(i) + ".example.com",
                   .Status = i == 1 ? "pending" : "active",
                   .Type = "partial",
                   .Plan = "Free Website",
                   .Account = i % 2 ? "Side" : "Ops Account",
                   .NameServers = {"ada.ns.cloudflare.com", "bob.ns.cloudflare.com"}});
    s.StatusInd = "minor";
    s.WorkerCount = 3;
    s.FetchedAt = kAt;
    auto shared = std::make_shared<const cfSnapshot>(s);
    ListFilter filter;
    const verdict judged = testing::readingOf(s);
    auto screen = [&](ui::Ctx& c) {
        cloudflareScreen(c, theme, shared, judged, list, kAt, {.filter = &filter});
    };
    expectRoomy(screen, "Cloudflare");
    Tree t = layOut(screen, 360, 400, true);
    EXPECT_TRUE(t.has("Workers · 3"));  // reached by scrolling
    expectCapped(screen, "Refresh");
}

TEST_F(Room, TheUmamiScreenAndItsFormAtTheirSmallest) {
    umamiSnapshot s;
    s.WebsiteName = "Field Notes";
    s.Today.Pageviews = 420;
    s.Active = 3;
    s.Last7d = {.Pageviews = 2087, .Visitors = 911};
    s.TopPages = {
        {"/posts/a-rather-long-page-address-that-elides", 100}, {"/about", 40}, {"/", 20}};
    s.FetchedAt = kAt;
    auto shared = std::make_shared<const umamiSnapshot>(s);
    // Passed by pointer and not yet shown, so the screen first draws the figures. Later changes to
    // the form appear at the next layOut() without a new lambda.
    umamiSetupForm form;
    const verdict judged = testing::readingOf(s);
    auto screen = [&](ui::Ctx& c) {
        umamiScreen(c, theme, shared, judged, list, kAt, {.setup = &form});
    };
    // The figures: the top pages' label elides by design, the rest is whole.
    Tree t = layOut(screen, 360, 400, true);
    // Scrolled to its end, the list's "/about" row has to lie above the scroller's lower edge and
    // not run on behind the pinned footer.
    EXPECT_LE(t.at(t.find("/about")).rect.bottom(), scroller(frame.nodes())->rect.bottom());
    EXPECT_EQ(t.at(t.find("auto 60s")).rect.bottom(), 400 - 16);

    // "Check" pressed with the keyboard, then its answer lists websites above it: the
    // button stays in view.
    form.show();
    // Builds before each look, since the form has just been opened and Tab moves the focus. The
    // limit of 40 ends the loop if the focus never arrives, and the comparison after the answer
    // then fails.
    for (int tab = 0; tab < 40; ++tab) {
        layOut(screen, 440, 560);
        Tree f{frame.nodes()};
        if (f.find("Check") >= 0 && frame.focused() == f.at(f.find("Check")).id) break;
        frame.key(ui::Key::Tab);
    }
    // Filled in by hand as an answer would leave it; no request is made.
    form.message = "signed in · 4 websites";
    form.websites = {{"a1", "Field Notes", "notes.example.com"},
                     {"b2", "Field Guide", "guide.example.com"},
                     {"c3", "Ledger", "ledger.example.com"},
                     {"d4", "Atlas", "atlas.example.com"}};
    // Laid out without asking for a scroll, so if the button is still in view the frame itself has
    // followed the focus.
    Tree checked = layOut(screen, 440, 560);
    const ui::Node& check = checked.at(checked.find("Check"));
    EXPECT_EQ(frame.focused(), check.id);
    EXPECT_LE(check.rect.bottom(), scroller(frame.nodes())->rect.bottom());
    expectRoomy(screen, "the Umami form");
    for (auto [w, h] : {std::pair{360.f, 400.f}, std::pair{440.f, 560.f}}) {
        layOut(screen, w, h);
        std::set<ui::Id> seen;
        for (int tab = 0; tab < 30; ++tab) {
            // Only a key that answers Rebuild needs the screen laid out again; otherwise the
            // frame's present nodes are read as they are.
            if (frame.key(ui::Key::Tab) == ui::Change::Rebuild) layOut(screen, w, h);
            // Looked up on each pass, because a rebuild may have replaced the nodes that an
            // earlier pointer led to.
            const ui::Node* s2 = scroller(frame.nodes());
            for (const ui::Node& n : frame.nodes())
                if (n.id == frame.focused()) {
                    seen.insert(n.id);
                    EXPECT_GE(n.rect.y, s2->rect.y) << n.text << " at " << w;
                    EXPECT_LE(n.rect.bottom(), s2->rect.bottom()) << n.text << " at " << w;
                }
        }
        Tree f{frame.nodes()};
        // Thirty tabs have to pass through all three buttons, so none can be reached by the mouse
        // alone.
        for (const char* button : {"Check", "Save", "Cancel"})  // reached by Tab
            EXPECT_TRUE(seen.contains(f.at(f.find(button)).id)) << button << " at " << w;
    }
}

TEST_F(Room, TheOverviewReachesWhatIsComingUpAndItsFooter) {
    statusSnapshot ts = tailnet();
    cfSnapshot cf;
    // Marks the service as not set up, as MissingAuth does for Umami, so one healthy card and two
    // unconfigured ones are laid out together.
    cf.MissingToken = true;
    umamiSnapshot um;
    um.MissingAuth = true;
    const std::vector<std::shared_ptr<const verdict>> cards{
        std::make_shared<const verdict>(judgeTailscale(ts)),
        std::make_shared<const verdict>(judgeCloudflare(cf)),
        std::make_shared<const verdict>(judgeUmami(um))};
    auto past = pastDay();
    auto screen = [&](ui::Ctx& c) {
        overviewScreen(c, theme, serviceModules(), cards, kAt, kAt, [](Service) {}, past.get(), {});
    };
    expectRoomy(screen, "the overview");
    Tree t = layOut(screen, 360, 400, true);
    const ui::Node* s = scroller(frame.nodes());
    ASSERT_GE(t.find("Coming up"), 0);
    // Proves that there was something to scroll; if everything fitted, the next check would pass
    // without showing that the end can be reached.
    EXPECT_GT(s->overflow, 0);
    EXPECT_LE(t.at(t.find("Coming up")).rect.bottom(), s->rect.bottom());
    EXPECT_EQ(t.at(t.find("点卡片进入详情")).rect.bottom(), 400 - 16);
    expectCapped(screen, "Settings…");
    // The cards' badges sit at the cards' right edge, inside the column.
    Tree wide = layOut(screen, 1280, 900);
    // 1000 is the right edge of the centred column, 280 + 720, and the card keeps 16 inside it, so
    // the badge ends at 984.
    EXPECT_EQ(wide.at(wide.find("! 未配置")).rect.right(), 1000 - 16);
}

}  // namespace
}  // namespace meshdeck
