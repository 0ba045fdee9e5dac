// The screens painted by the Qt backend (offscreen), light and dark, read back as pixels:
// every text and every mark this program draws stands at 3:1 or more against what is under
// it in the image (a card's tint, a highlighted row, the window). The cards' and badges'
// fixed tone colours are drawn as described; a pill on a card's tint is not judged.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "cloudflare/module.h"
#include "history/recorder.h"
#include "map/estate.h"
#include "support/app_fixture.h"
#include "support/scratch.h"
#include "tailscale/screen.h"
#include "ui/frame.h"
#include "ui/qt/painter.h"
#include "ui/qt/text.h"
#include "umami/module.h"

namespace meshdeck {
namespace {

using ui::Color;
using ui::Kind;
using ui::Node;
using ui::Rect;

// Sizes are in logical units; at this scale the image is 880 by 1120 device pixels.
constexpr int kWidth = 440, kHeight = 560;
constexpr qreal kScale = 2;

// One screen as painted: the image and the tree it was painted from.
class Painted {
  public:
    // An interaction needs nodes that are already laid out, so the frame is built before it, and
    // built again afterwards so that the tree and the image show its effect.
    Painted(const ui::Frame::View& view, const ui::Theme& theme,
            const std::function<void(ui::Frame&)>& interact)
        : theme_(theme), frame_(measure_) {
        frame_.build(view, theme, kWidth, kHeight);
        if (interact) {
            interact(frame_);
            frame_.build(view, theme, kWidth, kHeight);
        }
        image_ = QImage(QSize(kWidth, kHeight) * kScale, QImage::Format_RGB32);
        // With the ratio set, the painter takes logical coordinates, the same ones the node
        // rectangles use.
        image_.setDevicePixelRatio(kScale);
        // A new QImage holds undefined pixels, so whatever the frame leaves unpainted must be
        // filled first.
        image_.fill(QColor(theme.background.r, theme.background.g, theme.background.b));
        QPainter p(&image_);
        ui::qt::ShapedLines lines;
        ui::qt::QtPainter painter(p, lines);
        frame_.paint(painter);
    }

    const ui::Frame& frame() const { return frame_; }
    const ui::Theme& theme() const { return theme_; }

    // The device pixel at a logical point.
    Color at(float x, float y) const {
        // A point outside the window reads the nearest edge pixel: x = -3 becomes -6 and is
        // clamped to 0. Samples taken just left of an element at the window's edge therefore stay
        // valid reads.
        const int dx = std::clamp(static_cast<int>(x * kScale), 0, image_.width() - 1);
        const int dy = std::clamp(static_cast<int>(y * kScale), 0, image_.height() - 1);
        const QRgb c = image_.pixel(dx, dy);
        return Color{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c)), 255};
    }
    // The commonest colour of a logical rectangle's pixels, and how many of them are within
    // a little of `ink` (the antialiased text leaves its colour whole in its strokes).
    Color under(const Rect& r, Color ink, int* inked = nullptr) const {
        // Counts pixels by colour. The result stands for the background only as long as the
        // background covers more of the rectangle than any single colour of the strokes, so
        // callers pass a rectangle close around the text.
        std::map<std::uint32_t, int> seen;
        int near = 0;
        for (int y = static_cast<int>(r.y * kScale); y < static_cast<int>(r.bottom() * kScale); ++y)
            for (int x = static_cast<int>(r.x * kScale); x < static_cast<int>(r.right() * kScale);
                 ++x) {
                // Unlike at(), pixels outside the image are left out instead of clamped, so the
                // edge is not counted repeatedly.
                if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) continue;
                const QRgb c = image_.pixel(x, y);
                ++seen[c & 0xFFFFFF];
                // The three channel differences are added up: 10 off in each makes 30 and counts
                // as ink, 15 off in each makes 45 and does not.
                near += std::abs(qRed(c) - ink.r) + std::abs(qGreen(c) - ink.g) +
                            std::abs(qBlue(c) - ink.b) <
                        40;
            }
        if (inked) *inked = near;
        std::uint32_t most = 0;
        int count = -1;
        // Only a higher count replaces the leader, so a tie goes to the lower colour value, and a
        // rectangle with no pixels in the image yields black.
        for (auto [rgb, n] : seen)
            if (n > count) std::tie(most, count) = std::tie(rgb, n);
        return Color::hex(most);
    }
    // Whether a node is wholly on show: laid out, inside its list's clip and the window,
    // and not under the open menu.
    bool shown(const Node& n) const {
        const Rect& r = n.rect;
        if (r.w < 1 || r.h < 1) return false;
        // A node cut off even in part is left out, since its samples could land on something else.
        // The clip is compared vertically only; sideways the window is the limit.
        if (r.y < n.clip.y || r.bottom() > n.clip.bottom() || r.x < 0 || r.y < 0 ||
            r.right() > kWidth || r.bottom() > kHeight)
            return false;
        if (const auto& m = frame_.menu()) {
            const Rect& o = m->rect;
            // Any overlap with the menu hides the node; merely touching edges do not.
            if (r.x < o.right() && r.right() > o.x && r.y < o.bottom() && r.bottom() > o.y)
                return false;
        }
        return true;
    }

  private:
    // The theme is a copy, so theme() stays valid after the constructor's argument is gone. The
    // measure is declared before the frame because members are initialised in that order and the
    // frame is constructed from it.
    ui::Theme theme_;
    ui::qt::QtTextMeasure measure_;
    ui::Frame frame_;
    QImage image_;
};

std::string hex(Color c) {
    // Room for "#", six digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", c.rgb());
    return buf;
}

// Whatever of `p` falls short, one line each.
std::vector<std::string> shortfalls(const Painted& p) {
    // An empty result means everything judged has passed. Text is judged by the colour it was
    // meant to have, shapes by the pixels found at fixed points.
    std::vector<std::string> out;
    const ui::Theme& t = p.theme();
    const auto& nodes = p.frame().nodes();
    auto judge = [&](const std::string& what, Color ink, Color under) {
        // Exactly 3:1 passes.
        if (ui::contrast(ink, under) < 3)
            out.push_back(what + ": " + hex(ink) + " on " + hex(under) + " is " +
                          std::to_string(ui::contrast(ink, under)) + ":1");
    };
    // Whether a node sits on a card (a tint of its own), where pills keep their fixed look.
    auto onTint = [&](const Node& n) {
        // Climbs by parent index until a negative one ends the chain. It starts at the parent, so
        // a badge's own background never counts as a card; a card is told by being a filled column
        // with a corner radius of at least 10.
        for (int i = n.parent; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
            const Node& a = nodes[static_cast<std::size_t>(i)];
            if (a.style.background && a.kind == Kind::Column && a.style.radius >= 10) return true;
        }
        return false;
    };
    for (const Node& n : nodes) {
        if (!p.shown(n)) continue;
        const Rect& r = n.rect;
        // The box inside the padding, so that an element's edge does not mix with what lies under
        // its text.
        const Rect inner{r.x + n.style.padding.left, r.y + n.style.padding.top,
                         r.w - n.style.padding.horizontal(), r.h - n.style.padding.vertical()};
        switch (n.kind) {
            case Kind::Text:
            case Kind::Button:
            case Kind::Badge:
            case Kind::TextField: {
                if (n.block.lines.empty() || n.block.width < 1) break;
                // An empty field shows its node's text as a placeholder in the muted colour, and
                // that is what gets judged instead of the style's colour.
                const bool placeholder = n.kind == Kind::TextField && n.field->text.empty();
                const Color ink = placeholder ? t.muted : n.style.color.value_or(t.text);
                // Narrowed to the laid-out text: in a box 200 wide holding text 60 wide, only 61
                // units are sampled.
                const Rect text{inner.x, inner.y, std::min(inner.w, n.block.width + 1),
                                std::min(inner.h, n.block.height)};
                int inked = 0;
                const Color under = p.under(text, ink, &inked);
                const std::string what =
                    "\"" + (placeholder ? n.text : n.block.lines.front()) + "\"";
                // The contrast below is worked out from the intended ink, not from the pixels, so
                // text that was never painted, or painted in another colour, would pass without
                // this.
                if (inked == 0) out.push_back(what + ": no " + hex(ink) + " painted");
                judge(what, ink, under);
                if (n.kind == Kind::Badge && !onTint(n)) {
                    // The pill's shape shows by its edge or by its fill (at the middle of its
                    // left end) against what is beside it.
                    const float y = r.y + r.h / 2;
                    // At double scale these points lie 6 device pixels outside the left end, 1
                    // inside it and 5 inside it.
                    const Color beside = p.at(r.x - 3, y), edge = p.at(r.x + 0.5f, y),
                                fill = p.at(r.x + 2.5f, y);
                    // Only the stronger of edge and fill is judged, as either is enough to make
                    // the pill's shape visible.
                    judge(what + "'s pill",
                          ui::contrast(edge, beside) >= ui::contrast(fill, beside) ? edge : fill,
                          beside);
                }
                break;
            }
            case Kind::RichText:
                for (const ui::Span& s : n.spans) {
                    // A span's own colour goes first, then the node's, then the theme's. The
                    // background is taken from the whole text box, as the spans are not measured
                    // one by one.
                    const Color ink = s.color.value_or(n.style.color.value_or(t.text));
                    judge("\"" + s.text + "\"", ink, p.under(inner, ink));
                }
                break;
            case Kind::Box:
                // A mark: a filled shape, or a ring (a watched peer's), against its surround.
                if (!n.children.empty()) break;
                if (n.style.background && r.w <= 16)
                    judge("a mark", p.at(r.x + r.w / 2, r.y + r.h / 2),
                          p.at(r.x - 3, r.y + r.h / 2));
                else if (n.style.border && !n.style.background && r.w <= 16)
                    judge("a ring", p.at(r.x + 0.5f, r.y + r.h / 2), p.at(r.x - 3, r.y + r.h / 2));
                break;
            case Kind::Strip: {
                // The track shows where no segment has a colour; each coloured segment's
                // outline (its edge, or its fill) reads against it.
                const auto& part = *n.strip;
                // The last segment without a colour serves as the track; if all are coloured there
                // is nothing to compare with and the strip is skipped.
                int track = -1;
                for (std::size_t k = 0; k < part.rects.size(); ++k)
                    if (!part.strip.segments[k].color) track = static_cast<int>(k);
                if (track < 0) break;
                const Rect& e = part.rects[static_cast<std::size_t>(track)];
                const Color under = p.at(e.x + e.w / 2, e.y + e.h / 2);
                for (std::size_t k = 0; k < part.rects.size(); ++k)
                    if (part.strip.segments[k].color)
                        judge("strip segment " + std::to_string(k),
                              p.at(part.rects[k].x + 0.25f, part.rects[k].y + part.rects[k].h / 2),
                              under);
                break;
            }
            case Kind::Bars: {
                const auto& part = *n.bars;
                // The two lists run in parallel: an inner rectangle belongs to the bar of the same
                // index.
                for (std::size_t k = 0; k < part.barRects.size(); ++k) {
                    const Rect& b = part.barRects[k];
                    const Rect& in = part.innerRects[k];
                    // The samples are taken 2 units above the foot, so a lower bar has no
                    // dependable pixel there.
                    if (b.h < 4) continue;
                    judge("bar " + std::to_string(k), p.at(b.x + 1, b.bottom() - 2),
                          p.at(b.x - 3, b.bottom() - 2));
                    // The inner bar is judged against the outer one, whose colour is read 1 unit
                    // in from its left side; at least 2 units of it must show there, or the sample
                    // would hit the inner bar itself.
                    if (in.h >= 4 && in.x - b.x >= 2)
                        judge("inner bar " + std::to_string(k),
                              p.at(in.x + in.w / 2, in.bottom() - 2),
                              p.at(b.x + 1, in.bottom() - 2));
                }
                break;
            }
            default:
                break;
        }
    }
    if (const auto& m = p.frame().menu()) {  // the open menu's items, over everything
        // The shown list holds indexes into both the items and their rectangles. Items scrolled
        // out of the menu's view have no pixels to judge, and headings and disabled items are
        // expected in the muted colour.
        for (int k : m->shown) {
            const auto i = static_cast<std::size_t>(k);
            const Rect& r = m->itemRects[i];
            if (r.y < m->view.y || r.bottom() > m->view.bottom()) continue;
            const Color ink = m->items[i].enabled && !m->items[i].heading ? t.text : t.muted;
            judge("menu \"" + m->items[i].label + "\"", ink, p.under(r, ink));
        }
    }
    // The keyboard focus's ring, drawn outside its element (a field's is its own border).
    for (const Node& n : nodes)
        if (n.id == p.frame().focused() && n.rowIndex < 0 && p.shown(n)) {
            const float y = n.rect.y + n.rect.h / 2;
            const float ring = n.kind == Kind::TextField ? n.rect.x + 0.5f : n.rect.x - 1.5f;
            // The surround is read 6 units out, beyond a ring that is sampled 1.5 units out.
            judge("the focus ring", p.at(ring, y), p.at(n.rect.x - 6, y));
        }
    return out;
}

// A day of history: Tailscale connected but for an error and a stretch without the
// program; Cloudflare needing attention a while; Umami fine.
std::shared_ptr<HistoryRecorder> dayOfHistory(const std::string& dir) {
    auto rec =
        std::make_shared<HistoryRecorder>(dir + "/history.db", serviceModules().size(), nullptr);
    constexpr Millis kMin = 60 * 1000;
    // Starting one minute inside the day, the steps of 5 minutes give 288 moments, the last of
    // them 4 minutes before the end.
    const Millis end = unixMillis(now()), start = end - kDayMs + kMin;
    for (Millis at = start; at <= end; at += 5 * kMin) {
        // Leaves out 36 moments between 14 and 11 hours before the end, which makes the stretch
        // without records.
        if (at > end - 14 * 60 * kMin && at < end - 11 * 60 * kMin) continue;  // not running
        // The error lasts from 5 to 4 hours before the end and the warning below from 10 to 9
        // hours, 12 records each, so the two never coincide.
        const bool down = at >= end - 300 * kMin && at < end - 240 * kMin;
        const bool warn = at >= end - 600 * kMin && at < end - 540 * kMin;
        // The leading 0, 1 and 2 tell the services apart, in the order Tailscale, Cloudflare,
        // Umami.
        rec->record({0, down ? toneBad : toneOK, down ? "× Error" : "✓ Connected",
                     down ? "failed to connect" : "2 online · 4 peers", at, 40});
        rec->record(
            {1, warn ? toneWarn : toneOK, warn ? "! 未配置" : "✓ OK", "1 domains active", at, 300});
        rec->record({2, toneNeutral, "· OK", "", at, 250});
    }
    rec->flush();
    return rec;
}

statusSnapshot tailnet() {
    statusSnapshot s;
    s.FetchedAt = now();
    s.BackendState = "Running";
    s.Hostname = "ops-laptop";
    s.IPv4 = "100.101.22.7";
    s.KeyExpiry = addDuration(now(), std::chrono::hours(5 * 24));  // "Coming up", amber
    s.Health = {"Some peers are advertising routes but --accept-routes is false"};
    const char* names[] = {"build-box", "exit-sg", "nas",
                           "a-very-long-host-name-for-a-row-to-hold"};
    // The peers differ so that the rows do: the second is the exit node in use and has a relay,
    // the third is offline, the fourth has an expired key and a name too long for its row.
    // ExitNodeName below must match the second one's name, and the menu test looks for "nas" by
    // its text.
    for (int i = 0; i < 4; ++i) {
        peerInfo p;
        p.ID = "n" + std::to_string(i);
        p.Hostname = names[i];
        p.IPv4 = "100.64.0." + std::to_string(i + 1);
        p.OS = "linux";
        p.Online = i != 2;
        p.Relay = i == 1 ? "sin" : "";
        p.ExitNodeOpt = i == 1;
        p.ExitNode = i == 1;
        if (i == 3) p.KeyExpired = true;
        s.Peers.push_back(p);
    }
    s.ExitNodeName = "exit-sg";
    return s;
}

cfSnapshot zones() {
    cfSnapshot s;
    s.FetchedAt = now();
    s.UserEmail = "ops@example.com";
    s.TokenExpiresOn = addDuration(now(), std::chrono::hours(3 * 24));
    const char* states[][2] = {{"example.com", "active"},
                               {"example.org", "pending"},
                               {"old.net", "moved"},
                               {"shop.net", ""}};
    for (auto [name, status] : states) {
        cfZone z;
        z.ID = name;
        z.Name = name;
        z.Status = status;
        z.Plan = "Free Website";
        z.NameServers = {"ada.ns.cloudflare.com"};
        s.Zones.push_back(z);
    }
    // The fourth zone, left blank in the table, is active and paused at once, so its look must
    // come from the pause and not from the status.
    s.Zones[3].Status = "active";
    s.Zones[3].Paused = true;  // "× paused"
    return s;
}

umamiSnapshot figures() {
    umamiSnapshot s;
    s.FetchedAt = now();
    s.Today = {128, 57, 66};
    s.Last7d = {2087, 911, 1040};
    s.Prev7d = 4000;
    s.TopPages = {{"/", 612}, {"/posts/tailnet-notes", 240}};
    // The day is reckoned in the Shanghai time zone from the fetch time, so the last bar falls on
    // that zone's today.
    const date::sys_days today{calendarDate(inZone(s.FetchedAt, shanghai()))};
    // Oldest first. The seven add up to 2087 and the last is 128, agreeing with the first figures
    // of Last7d and Today.
    const std::int64_t views[] = {311, 402, 256, 298, 512, 180, 128};
    for (int i = 0; i < 7; ++i) {
        s.Daily.Pageviews.push_back({today - date::days{6 - i}, views[i]});
        // Whole-number division: 311 views give 124 sessions. Staying below the views gives the
        // chart a smaller figure beside each larger one.
        s.Daily.Sessions.push_back({today - date::days{6 - i}, views[i] * 2 / 5});
    }
    return s;
}

// Runs each test once per theme, with the parameter true for dark. The services start out with the
// snapshots above, and a test replaces those it wants different before painting.
class Contrast : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        a.services().tailscale.set(tailnet());
        a.services().cloudflare.set(zones());
        a.services().umami.set(figures());
        a.startHistory(dayOfHistory(dir.path()));
    }
    // Lets go of the recorder while the directory holding its database still exists.
    void TearDown() override { a.startHistory(nullptr); }

    // What falls short on a screen, painted in the parameter's theme.
    std::string check(Screen screen, const std::function<void(ui::Frame&)>& interact = {}) {
        // Opens the screen before painting, which also makes it the one that shown() refers to
        // afterwards. The result has one line per shortfall, so comparing it with "" prints them
        // all on failure.
        a.open(screen);
        const Painted p([this](ui::Ctx& c) { a.view(c); }, ui::Theme::forScheme(GetParam()),
                        interact);
        std::ostringstream all;
        for (const std::string& s : shortfalls(p)) all << s << "\n";
        return all.str();
    }

    // Declared before the app, so that the directory is destroyed after it.
    testing::TempDir dir;
    testing::testApp a;
};

TEST_P(Contrast, TheOverviewItsCardsStripsAndComingUp) {
    EXPECT_EQ(check(Screen::overview), "");
    // The second pass presses Tab first, to bring the keyboard focus and its ring into the
    // picture.
    EXPECT_EQ(check(Screen::overview, [](ui::Frame& f) { f.key(ui::Key::Tab); }), "");
}

TEST_P(Contrast, TheTailscaleScreenItsStripRowsAndARowsMenu) {
    EXPECT_EQ(check(Screen::tailscale), "");
    auto menuOnARow = [](ui::Frame& f) {
        for (const Node& n : f.nodes())
            if (n.text == "nas") {
                // Pressed just inside the node's corner, with the right button as a user would for
                // a row's menu. The search stops at once, so the node list is not walked any
                // further after the press.
                f.pointerPress(n.rect.x + 2, n.rect.y + 2, ui::Button::Right);
                return;
            }
    };
    EXPECT_EQ(check(Screen::tailscale, menuOnARow), "");
    // The state is reached through the screen on show, so this relies on the check above having
    // opened the Tailscale screen. The filter outlives a check, hence the clearing at the end.
    a.shown().state<tailscaleScreenState>().peerFilter().text = "xyz";  // "No peers match 'xyz'"
    EXPECT_EQ(check(Screen::tailscale), "");
    a.shown().state<tailscaleScreenState>().peerFilter().text.clear();
}

TEST_P(Contrast, TheCloudflareScreenItsBadgesFailureAndForm) {
    EXPECT_EQ(check(Screen::cloudflare), "");
    cfSnapshot refused;
    refused.FetchedAt = now();
    refused.Err = "Cloudflare API: Authentication error";
    refused.TokenRefused = true;
    // Replaces the whole snapshot, so the zones from the setup are gone and the refusal is painted
    // without them.
    a.services().cloudflare.set(refused);
    EXPECT_EQ(check(Screen::cloudflare), "");
    a.shown().state<cloudflareScreenState>().cloudflareForm().show();
    a.shown().state<cloudflareScreenState>().cloudflareForm().message =
        "token active · zones can be listed";
    EXPECT_EQ(check(Screen::cloudflare), "");
}

TEST_P(Contrast, TheUmamiScreenItsChartAndForm) {
    EXPECT_EQ(check(Screen::umami), "");
    umamiSnapshot missing;
    missing.MissingAuth = true;
    a.services().umami.set(missing);
    // As with the other forms, the Umami screen must already be open from the first check for its
    // state to be found.
    a.shown().state<umamiScreenState>().umamiForm().show();
    a.shown().state<umamiScreenState>().umamiForm().baseURL = "https://analytics.example.com";
    a.shown().state<umamiScreenState>().umamiForm().message = "sign-in refused";
    // Marks the message as bad, where the Cloudflare form above shows one without such a mark.
    a.shown().state<umamiScreenState>().umamiForm().messageBad = true;
    EXPECT_EQ(check(Screen::umami), "");
}

// Every pill of the map in each of its looks: up, with something to see to, broken, unread;
// and the overview's line in the worst row's tone.
TEST_P(Contrast, TheMapItsPillsAndTheOverviewsLine) {
    testing::estate e;
    e.ts.FetchedAt = now();
    e.cf.FetchedAt = now();
    // Adds a tunnel that is down to those the estate already has, and a record for the same host
    // name pointing at it by the id "t2". Each back() means the entry just added, so the changes
    // must follow their push directly.
    e.cf.Tunnels.push_back(
        testing::estate::tunnel("t2", "home-lab", "http://100.64.0.9:80", "blog.example.org"));
    e.cf.Tunnels.back().Status = "down";
    e.cf.DnsRecords.push_back(testing::estate::record("blog.example.org", "t2"));
    e.cf.DnsRecords.back().Proxied = false;
    a.services().tailscale.set(e.ts);
    a.services().cloudflare.set(e.cf);
    EXPECT_EQ(check(Screen::map), "");
    // Painted from the same snapshots as the map, so the overview's line reflects the broken
    // tunnel.
    EXPECT_EQ(check(Screen::overview), "");
}

// Bool() supplies false and true; the names make a failing run say which theme it was.
INSTANTIATE_TEST_SUITE_P(LightAndDark, Contrast, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace meshdeck

// The order matters: GoogleTest takes its own flags out of the arguments before Qt sees them, the
// platform must be chosen before the application object is constructed, and that object must live
// through all the tests because Qt's fonts and text painting depend on it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
