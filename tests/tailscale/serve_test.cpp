// What the node serves: the daemon's serve configuration read into addresses, the
// Tailscale screen's "Serving" block, the notice of an address that became public through
// Funnel, and the exporter's series of them.
#include "tailscale/serve.h"

#include <gtest/gtest.h>

#include "headless/metrics.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"

namespace meshdeck {
namespace {

using testing::Tree;

// The trailing dot matters: the addresses wanted below carry none, so a host taken from this name
// has to lose its dot first.
const std::string kSelf = "desk.tail9c3e.ts.net.";  // as the status names the node

// The braces fill servedAddress by position, and its first four values are all strings. Reordering
// those members would still compile but put values in the wrong fields.
servedAddress served(std::string address, std::string host, std::string path, std::string target,
                     bool funnel) {
    return {std::move(address), std::move(host), std::move(path), std::move(target), funnel};
}

// Two tests share this file: the decoding table and the screen test. A change to the JSON needs
// both the wanted addresses and the expected screen lines changed with it.
std::string fixture() {
    return testing::readFile(std::string(MESHDECK_TEST_DATA) +
                             "/tailscale/fixtures/serve_config.json");
}

// Each case decodes one body and compares the whole list, so a missing, extra or misplaced address
// fails. Ports 443 under https and 80 under http are left out of the address, while others such as
// 8443 stay. The path is held apart from the address, and is empty for a TCP forward.
TEST(ServeConfig, TheDaemonsConfigurationReadsAsItsAddresses) {
    const std::string desk = "desk.tail9c3e.ts.net";
    struct Case {
        const char* name;
        std::string body;
        // Order counts, since vectors are compared element by element. In the fixture's case the
        // addresses stand in string order and then by path: http before https before tcp, and "/"
        // before "/docs" on port 8443.
        std::vector<servedAddress> want;
    } cases[] = {
        {"as the daemon writes it: the node's, a service's, a foreground session's",
         fixture(),
         {served("http://" + desk + ":10001", desk, "/", "text “hello from the foreground”", false),
          served("https://" + desk, desk, "/", "http://127.0.0.1:3000", true),
          served("https://" + desk + ":8443", desk, "/", "http://127.0.0.1:8080", false),
          served("https://" + desk + ":8443", desk, "/docs", "/home/ops/site/docs", false),
          served("https://grafana.tail9c3e.ts.net", "grafana.tail9c3e.ts.net", "/",
                 "http://127.0.0.1:3001", false),
          served("tcp://" + desk + ":10000", desk, "", "tcp://127.0.0.1:5432", false)}},
        {"nothing served", "null\n", {}},
        {"an empty configuration", "{}", {}},
        {"a host lowered and without its dot; no TCP entry: https",
         R"({"Web":{"Desk.Tail9C3E.ts.net.:443":{"Handlers":{"/":{"Proxy":"http://127.0.0.1:3000"}}}},
             "AllowFunnel":{"desk.tail9c3e.ts.net:443":true}})",
         {served("https://" + desk, desk, "/", "http://127.0.0.1:3000", true)}},
        {"Funnel turned off, or on for another port",
         R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Path":"/srv"}}},
                    "desk.tail9c3e.ts.net:8443":{"Handlers":{"/":{"Path":"/srv"}}}},
             "AllowFunnel":{"desk.tail9c3e.ts.net:443":false,"desk.tail9c3e.ts.net:10000":true}})",
         {served("https://" + desk, desk, "/", "/srv", false),
          served("https://" + desk + ":8443", desk, "/", "/srv", false)}},
        {"a foreground session's own Funnel, and a TCP forward named by it",
         R"({"Foreground":{"s1":{"TCP":{"10000":{"TCPForward":"localhost:22"}},
             "AllowFunnel":{"desk.tail9c3e.ts.net:10000":true}}}})",
         {served("tcp://" + desk + ":10000", desk, "", "tcp://localhost:22", true)}},
        {"plain HTTP on its own port; a redirect",
         R"({"TCP":{"80":{"HTTP":true}},
             "Web":{"desk.tail9c3e.ts.net:80":{"Handlers":{"/":{"Redirect":"https://desk.tail9c3e.ts.net/"}}}}})",
         {served("http://" + desk, desk, "/", "redirect https://desk.tail9c3e.ts.net/", false)}},
        {"texts from outside lose their bidi controls and line breaks",
         "{\"Web\":{\"desk.tail9c3e.ts.net:443\":{\"Handlers\":{\"/\":{\"Proxy\":"
         "\"http://127.0.0.1:3000\u202E\u2028x\\ny\"}}}}}",
         {served("https://" + desk, desk, "/", "http://127.0.0.1:3000 x y", false)}},
        {"a handler the same in two layers is one",
         R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Path":"/srv"}}}},
             "Foreground":{"s1":{"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Path":"/srv"}}}}}}})",
         {served("https://" + desk, desk, "/", "/srv", false)}},
    };
    for (const auto& c : cases) {
        auto got = decodeServeConfig(c.body, kSelf);
        // The next line dereferences the result, so a failed decode has to stop the test here. The
        // cases after it do not run then.
        ASSERT_TRUE(got) << c.name << ": " << got.errorText();
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

// The bodies fail in different ways: empty, not JSON, an array at the top, a member of the wrong
// type, text after a complete object, and too long.
TEST(ServeConfig, WhatIsNoServeConfigurationIsAnError) {
    // The JSON itself is well formed. The text alone is as long as the limit, so the wrapping
    // around it takes the body over, and size is the reason left for refusing it.
    const std::string huge = R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Text":")" +
                             std::string(kServeConfigBodyLimit, 'a') + R"("}}}}})";
    // Each element is spelled out as std::string because a braced list in a range-for needs one
    // type throughout, and huge is already a string.
    for (const std::string& body :
         {std::string(), std::string("not json"), std::string("[]"), std::string(R"({"Web":3})"),
          std::string(R"({"TCP":{"443":{"HTTPS":"yes"}}})"),
          std::string(R"({"AllowFunnel":{"desk.tail9c3e.ts.net:443":1}})"),
          std::string(R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{}}}}} trailing)"),
          huge}) {
        auto got = decodeServeConfig(body, kSelf);
        EXPECT_FALSE(got) << body.substr(0, 80);
        if (!got) {
            // An error's text stays bounded even when the input is huge, so a message that quotes
            // the body has to cut it.
            EXPECT_LE(got.errorText().size(), kMaxErrorText) << body.substr(0, 80);
        }
    }
    // A long text is kept cut, not refused.
    auto cut = decodeServeConfig(R"({"Web":{"d:443":{"Handlers":{"/":{"Path":")" +
                                 std::string(4000, 'p') + R"("}}}}})");
    ASSERT_TRUE(cut);
    // This only shows a cut while kMaxServedText is below the 4000 characters given. Raise that
    // limit past 4000 and the check passes without testing anything.
    EXPECT_LE(cut->at(0).Target.size(), kMaxServedText);
}

// The root path "/" is not written after the address, while "/docs" is joined to it. The ending
// depends on the Funnel flag alone.
TEST(ServeConfig, EachAddressIsOneLine) {
    EXPECT_EQ(servedLine(served("https://desk.tail9c3e.ts.net", "desk.tail9c3e.ts.net", "/",
                                "http://127.0.0.1:3000", true)),
              "https://desk.tail9c3e.ts.net → http://127.0.0.1:3000 · Funnel · public");
    EXPECT_EQ(servedLine(served("https://desk.tail9c3e.ts.net:8443", "desk.tail9c3e.ts.net",
                                "/docs", "/home/ops/site/docs", false)),
              "https://desk.tail9c3e.ts.net:8443/docs → /home/ops/site/docs · tailnet only");
}

// A reading in which everything succeeded: running, from the stream, no error, and what is served
// marked as read. The notice cases start from it and spoil one field at a time, so each shows the
// effect of that field alone.
statusSnapshot serving(std::vector<servedAddress> addresses) {
    statusSnapshot s;
    s.FetchedAt = now();
    s.BackendState = "Running";
    s.Hostname = "desk";
    s.DNSName = "desk.tail9c3e.ts.net";
    s.IPv4 = "100.101.22.7";
    s.Source = tailscaleSource::stream;
    s.Serving = std::move(addresses);
    s.ServingRead = true;
    return s;
}

class ServingScreen : public testing::ScreenTest {
  protected:
    // The snapshot is set before the screen is opened and built, so that the view draws this
    // reading. The height is fixed at 560 and only the width varies.
    Tree showAt(const statusSnapshot& s, float width) {
        a.services().tailscale.set(s);
        a.open(Screen::tailscale);
        frame.build([this](ui::Ctx& c) { a.view(c); }, theme, width, 560);
        return Tree{frame.nodes()};
    }
};

TEST_F(ServingScreen, AServingBlockBetweenTheNodeAndItsPeers) {
    const statusSnapshot s = serving(*decodeServeConfig(fixture(), kSelf));
    const std::vector<std::string> lines{
        "Serving",
        "http://desk.tail9c3e.ts.net:10001 → text “hello from the foreground” · tailnet only",
        "https://desk.tail9c3e.ts.net → http://127.0.0.1:3000 · Funnel · public",
        "https://desk.tail9c3e.ts.net:8443 → http://127.0.0.1:8080 · tailnet only",
        "https://desk.tail9c3e.ts.net:8443/docs → /home/ops/site/docs · tailnet only",
        "https://grafana.tail9c3e.ts.net → http://127.0.0.1:3001 · tailnet only",
        "tcp://desk.tail9c3e.ts.net:10000 → tcp://127.0.0.1:5432 · tailnet only"};
    for (bool dark : {false, true}) {
        // Set before showAt, which hands the theme to the build. The colours compared below are
        // then those of the same scheme.
        theme = ui::Theme::forScheme(dark);
        Tree t = showAt(s, 360);
        const std::vector<std::string> texts = t.texts();
        const auto at = std::find(texts.begin(), texts.end(), "Serving");
        ASSERT_NE(at, texts.end());
        // The heading and its six lines must follow one another with nothing between, in the order
        // the decoder gives them.
        EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(lines.size())), lines);
        EXPECT_EQ(at[static_cast<long>(lines.size())], "Peers");  // then the peers
        // This also proves that the node's line is there: if it were missing, find would give
        // end(), which is not before the heading.
        EXPECT_LT(std::find(texts.begin(), texts.end(), "desk · 100.101.22.7"), at);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const ui::Node& line = t.at(t.find(lines[i]));
            // Public in the body's colour, the tailnet's own muted, from the theme's roles.
            EXPECT_EQ(line.style.color, i == 2 ? theme.text : theme.muted) << dark << lines[i];
            // Each wraps within the narrow window rather than running out of it.
            EXPECT_LE(line.rect.x + line.rect.w, 360) << lines[i];
        }
        const ui::Node& longest = t.at(t.find(lines[1]));
        EXPECT_GT(longest.rect.h, t.at(t.find("Serving")).rect.h);  // on more than one line
    }
    // Nothing served: no block at all.
    EXPECT_FALSE(showAt(serving({}), 440).has("Serving"));
}

// A notice needs a change from not public to public between two readings that can both be relied
// on. Readings that cannot tell are passed over, and the comparison goes on from the last one that
// could.
TEST(FunnelNotices, AnAddressThatBecomesPublicIsToldOncePerEpisode) {
    const servedAddress web = served("https://desk.tail9c3e.ts.net", "desk.tail9c3e.ts.net", "/",
                                     "http://127.0.0.1:3000", false);
    servedAddress webPublic = web;
    webPublic.Funnel = true;
    // docsPublic differs from webPublic only in its path and altPublic only in its address. All
    // three share one host, which is why they give a single notice together.
    servedAddress docsPublic = webPublic;
    docsPublic.Path = "/docs";
    servedAddress altPublic = webPublic;
    altPublic.Address += ":8443";
    // Its list is empty, as if all had been withdrawn. Were it taken at its word, the public
    // reading after it would look like a new episode and be told.
    statusSnapshot failed = serving({});
    failed.Err = "serve-config: connection refused";
    statusSnapshot tool = serving({});
    tool.Source = tailscaleSource::tool;
    statusSnapshot unread = serving({});  // the status read, what is served not yet
    unread.ServingRead = false;

    const std::string told = "desk.tail9c3e.ts.net is public through Funnel";
    struct Case {
        const char* name;
        std::vector<statusSnapshot> readings;
        std::vector<std::string> want;  // summaries, in order
    } cases[] = {
        {"public from the first reading: it did not become so", {serving({webPublic})}, {}},
        {"tailnet only, then public, then still public",
         {serving({web}), serving({webPublic}), serving({webPublic})},
         {told}},
        {"a failed reading or the tool's between says nothing of it",
         {serving({webPublic}), failed, tool, serving({webPublic})},
         {}},
        {"a reading that has not read what is served says nothing of it",
         {serving({webPublic}), unread, serving({webPublic})},
         {}},
        {"public, withdrawn, public again: two episodes",
         {serving({web}), serving({webPublic}), serving({web}), serving({webPublic})},
         {told, told}},
        {"a host's paths and ports public at once: one notice",
         {serving({}), serving({docsPublic, webPublic, altPublic})},
         {told}},
    };
    for (const auto& c : cases) {
        // A new app for each case, so that the readings remembered from one case do not count as
        // the earlier state of the next.
        testing::testApp app;
        std::vector<notice> got;
        app.cards().tell({.notifyFunnel = [&](const notice& n) { got.push_back(n); }});
        for (const statusSnapshot& s : c.readings) {
            app.services().tailscale.set(s);
            // Reviewed after each reading, not once at the end; otherwise the step from tailnet
            // only to public would be overwritten before it was seen.
            app.cards().review(nullptr);
        }
        std::vector<std::string> summaries;
        for (const notice& n : got) summaries.push_back(n.summary);
        EXPECT_EQ(summaries, c.want) << c.name;
        for (const notice& n : got) EXPECT_FALSE(n.critical) << c.name;
    }
    // The body is the address's line.
    const auto notices = funnelNotices({web}, {webPublic});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body,
              "https://desk.tail9c3e.ts.net → http://127.0.0.1:3000 · Funnel · public");
}

TEST(ServeMetric, OneSeriesPerAddressItsLabelsEscaped) {
    auto none = std::make_shared<const credentialChain>();
    monitors m{none};
    headless::exporterMetrics metrics(m, now());
    // The first two entries share an address and differ in path. The third has a quote, a
    // backslash and a line break in its name, the characters a label value must escape.
    statusSnapshot s = serving(
        {served("https://desk.tail9c3e.ts.net", "desk.tail9c3e.ts.net", "/",
                "http://127.0.0.1:3000", true),
         served("https://desk.tail9c3e.ts.net", "desk.tail9c3e.ts.net", "/docs", "/srv/docs", true),
         served("https://odd\"\\\nname:8443", "odd\"\\\nname", "/", "", false)});
    m.tailscale.set(s, 0.01);
    const std::string text = headless::exposition(metrics, s.FetchedAt);
    EXPECT_NE(text.find("# HELP meshdeck_tailscale_serve "), std::string::npos) << text;
    EXPECT_NE(text.find("# TYPE meshdeck_tailscale_serve gauge"), std::string::npos);
    EXPECT_NE(
        text.find(
            R"(meshdeck_tailscale_serve{address="https://desk.tail9c3e.ts.net",funnel="true"} 1)"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            R"(meshdeck_tailscale_serve{address="https://odd\"\\\nname:8443",funnel="false"} 1)"),
        std::string::npos)
        << text;
    // The address's two paths are one series.
    std::size_t series = 0;
    // The brace in the search text skips the HELP and TYPE lines, which name the metric without
    // labels. Searching on from at + 1 moves past the match just counted.
    for (auto at = text.find("meshdeck_tailscale_serve{"); at != text.npos;
         at = text.find("meshdeck_tailscale_serve{", at + 1))
        ++series;
    EXPECT_EQ(series, 2u);
    // Nothing served: no family.
    m.tailscale.set(serving({}), 0.01);
    // Searched without the brace this time, so that HELP and TYPE lines left behind would fail it
    // too.
    EXPECT_EQ(headless::exposition(metrics, now()).find("meshdeck_tailscale_serve"),
              std::string::npos);
}

}  // namespace
}  // namespace meshdeck
