#include "platform/text.h"
#include "tailscale/decode.h"
#include "tailscale/fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "monitor/monitor.h"
#include "support/scratch.h"
#include "tailscale/record.h"

namespace meshdeck {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

std::string fixture(const std::string& name) {
    return testing::readFile(std::string(MESHDECK_TEST_DATA) + "/tailscale/fixtures/" + name);
}

// Keeps the order of the list, so comparing the result with a literal vector checks the sorting as
// well as the names. Hostname holds the name after parsing, which may have come from the DNS name
// or be "(unknown)".
std::vector<std::string> names(const peerList& peers) {
    std::vector<std::string> out;
    for (const auto& p : peers) out.push_back(p.Hostname);
    return out;
}

TEST(ParseStatus, RealisticDaemonDocument) {
    auto s = parseStatusJSON(fixture("status_running.json"));
    ASSERT_TRUE(s.ok()) << s.errorText();
    // Parsing does not stamp the time; FetchedAt is filled in by the fetch, as the FetchStatus
    // tests check with a fixed clock.
    EXPECT_TRUE(s->FetchedAt.isZero());
    EXPECT_EQ(s->BackendState, "Running");
    EXPECT_EQ(s->Hostname, "ops-laptop");
    EXPECT_EQ(s->DNSName, "ops-laptop.tail4c2d9.ts.net");
    EXPECT_EQ(s->IPv4, "100.101.22.7");
    EXPECT_EQ(s->IPv6, "fd7a:115c:a1e0::ad01:1607");
    EXPECT_EQ(s->Tailnet, "ops@example.com");
    EXPECT_EQ(s->MagicDNS, "tail4c2d9.ts.net");
    EXPECT_EQ(s->OS, "linux");
    EXPECT_TRUE(s->Online);
    EXPECT_TRUE(s->Health.empty());
    EXPECT_EQ(s->Version, "1.76.6-t1ea0a3d35-g2c9cd3c3a");
    EXPECT_EQ(names(s->Peers),
              (std::vector<std::string>{"build-box", "exit-sg", "nas", "Pixel-8"}));

    // Index 1 is exit-sg by the order just checked. The reference points into s, so s has to
    // outlive it.
    const peerInfo& exit = s->Peers[1];
    EXPECT_EQ(exit.ID, "nX1vB6CNTRL");
    EXPECT_EQ(exit.PublicKey,
              "nodekey:2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70819");
    EXPECT_EQ(exit.IPv4, "100.64.9.9");
    EXPECT_EQ(exit.IPv6, "fd7a:115c:a1e0:ab12:4843:cd96:6258:b240");
    EXPECT_TRUE(exit.ExitNode && exit.ExitNodeOpt && exit.Active);
    EXPECT_EQ(s->ExitNodeName, "exit-sg");  // the node in use, named once for the screen
    EXPECT_EQ(exit.RxBytes, 1073741824);
    EXPECT_EQ(exit.Relay, "sin");

    // The fraction of the second is kept to nine digits, not rounded to milliseconds.
    EXPECT_EQ(s->Peers[0].LastSeen.nanos, 123456789);
    EXPECT_TRUE(s->Peers[2].LastSeen.isZero());
    // Offsets are in seconds: 8 * 3600 = 28800 is the +08:00 that the next check prints back.
    EXPECT_EQ(s->Peers[3].LastSeen.offset, 8 * 3600);  // the written offset is kept
    EXPECT_EQ(formatRFC3339(s->Peers[3].LastSeen), "2024-10-28T21:03:11+08:00");
}

// The top-level TailscaleIPs list is used as a whole if it has entries, and Self's list steps in
// when it is absent or empty. The two are not merged: a top list of just fd7a::1 leaves IPv4 empty
// although Self has 100.2.2.2. Within a list the order of the families does not matter and empty
// strings are passed over.
TEST(ParseStatus, NodeFieldRules) {
    struct Case {
        const char* doc;
        // For magic, a non-empty top-level MagicDNSSuffix wins over the one in CurrentTailnet, and
        // the latter keeps its trailing dot. For dns, exactly one trailing dot is dropped, so
        // "me.ts.net.." gives "me.ts.net.". The last document also shows that member names match
        // in any letter case.
        std::string ipv4, ipv6, tailnet, magic, dns;
    } cases[] = {
        {R"({"BackendState":"Running","TailscaleIPs":["fd7a::1","100.1.1.1"]})", "100.1.1.1",
         "fd7a::1", "", "", ""},
        {R"({"BackendState":"Running","TailscaleIPs":[],"Self":{"TailscaleIPs":["100.2.2.2"]}})",
         "100.2.2.2", "", "", "", ""},
        {R"({"BackendState":"Running","Self":{"TailscaleIPs":["100.2.2.2"]}})", "100.2.2.2", "", "",
         "", ""},
        {R"({"BackendState":"Running","TailscaleIPs":["fd7a::1"],"Self":{"TailscaleIPs":["100.2.2.2"]}})",
         "", "fd7a::1", "", "", ""},
        {R"({"BackendState":"Running","TailscaleIPs":["","100.3.3.3","fd::9"]})", "100.3.3.3",
         "fd::9", "", "", ""},
        {R"({"BackendState":"Running","MagicDNSSuffix":"","CurrentTailnet":{"Name":"tn","MagicDNSSuffix":"tn.ts.net."}})",
         "", "", "tn", "tn.ts.net.", ""},
        {R"({"BackendState":"Running","MagicDNSSuffix":"top.ts.net","CurrentTailnet":{"Name":"tn","MagicDNSSuffix":"tn.ts.net"}})",
         "", "", "tn", "top.ts.net", ""},
        {R"({"BackendState":"Running","CurrentTailnet":null,"Self":{"DNSName":"me.ts.net."}})", "",
         "", "", "", "me.ts.net"},
        {R"({"backendstate":"Running","SELF":{"dnsname":"me.ts.net.."}})", "", "", "", "",
         "me.ts.net."},
    };
    for (const auto& c : cases) {
        auto s = parseStatusJSON(c.doc);
        // ASSERT ends the test here, since the checks below read through s and need a parsed
        // snapshot.
        ASSERT_TRUE(s.ok()) << c.doc << ": " << s.errorText();
        EXPECT_EQ(s->IPv4, c.ipv4) << c.doc;
        EXPECT_EQ(s->IPv6, c.ipv6) << c.doc;
        EXPECT_EQ(s->Tailnet, c.tailnet) << c.doc;
        EXPECT_EQ(s->MagicDNS, c.magic) << c.doc;
        EXPECT_EQ(s->DNSName, c.dns) << c.doc;
    }
}

// Key expiry: a date, absent or null when expiry is off, the zero time the daemon writes
// for none; the peer's own "Expired" flag.
TEST(ParseStatus, KeyExpiryAndTheExpiredFlag) {
    auto s = parseStatusJSON(R"({"BackendState":"Running",
        "Self":{"HostName":"desk","KeyExpiry":"2026-03-06T03:00:00Z"},
        "Peer":{"k1":{"ID":"1","HostName":"a","KeyExpiry":"2026-01-01T00:00:00Z","Expired":true},
                "k2":{"ID":"2","HostName":"b","KeyExpiry":null},
                "k3":{"ID":"3","HostName":"c","KeyExpiry":"0001-01-01T00:00:00Z"},
                "k4":{"ID":"4","HostName":"d"}}})");
    ASSERT_TRUE(s.ok()) << s.errorText();
    EXPECT_EQ(formatRFC3339(s->KeyExpiry), "2026-03-06T03:00:00Z");
    // No peer says it is online, so the four are ordered by name alone and index i matches the
    // document's k1 to k4.
    ASSERT_EQ(names(s->Peers), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(s->Peers[0].KeyExpired);
    EXPECT_EQ(formatRFC3339(s->Peers[0].KeyExpiry), "2026-01-01T00:00:00Z");
    // Null, the daemon's zero time and a missing member must all read as the same zero KeyExpiry,
    // so that a caller can ask isZero() and nothing else. A missing Expired reads as false.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(s->Peers[i].KeyExpiry.isZero()) << i;
        EXPECT_FALSE(s->Peers[i].KeyExpired) << i;
    }
    // Text that is not a time fails the whole document; it is not taken for "no expiry".
    EXPECT_FALSE(parseStatusJSON(R"({"Self":{"HostName":"d","KeyExpiry":"soon"}})").ok());
}

// A key expiry no key could have (before 1970, the year 0) is left out, not told as expired
// for 700,000 days, and said once; peers taken unchanged from the last reading count too.
TEST(ParseStatus, KeyExpiryDatesOutsideThePlausibleYearsAreLeftOutAndSaid) {
    const std::string doc = R"({"BackendState":"Running",
        "Self":{"HostName":"desk","KeyExpiry":"0000-01-01T00:00:00Z"},
        "Peer":{"k1":{"ID":"1","HostName":"a","KeyExpiry":"1969-12-31T23:59:59Z"},
                "k2":{"ID":"2","HostName":"b","KeyExpiry":"0000-06-01T00:00:00Z"},
                "k3":{"ID":"3","HostName":"c","KeyExpiry":"2027-01-01T00:00:00Z"}}})";
    auto s = parseStatusJSON(doc);
    ASSERT_TRUE(s.ok()) << s.errorText();
    EXPECT_TRUE(s->KeyExpiry.isZero());
    ASSERT_EQ(names(s->Peers), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(s->Peers[0].KeyExpiry.isZero());
    EXPECT_TRUE(s->Peers[1].KeyExpiry.isZero());
    EXPECT_EQ(formatRFC3339(s->Peers[2].KeyExpiry), "2027-01-01T00:00:00Z");
    EXPECT_EQ(s->DatesNote,
              "key expiry dates outside 1970–9999 not read: this node's key, 2 peers");

    std::string again = doc;
    auto next = parseStatusDocument(again, statusParser(), *s).value();
    EXPECT_EQ(next.DatesNote, s->DatesNote);
    EXPECT_EQ(
        parseStatusJSON(R"({"BackendState":"Running","Self":{"HostName":"desk"}})")->DatesNote, "");
}

// A node's location (exit nodes of a location-based service) is read by both decoders
// alike; a location of the wrong type fails the document as any member does.
TEST(ParseStatus, APeersLocation) {
    const std::string doc = R"({"BackendState":"Running","Self":{"HostName":"desk"},
        "Peer":{"k1":{"ID":"1","HostName":"se-got-wg-001","ExitNodeOption":true,
                      "Location":{"Country":"Sweden","CountryCode":"SE","City":"Gothenburg",
                                  "CityCode":"GOT","Latitude":57.7,"Longitude":11.97,"Priority":100}},
                "k2":{"ID":"2","HostName":"nas","Location":null},
                "k3":{"ID":"3","HostName":"pi","location":{"country":"Japan"}}}})";
    auto s = parseStatusJSON(doc);
    ASSERT_TRUE(s.ok()) << s.errorText();
    ASSERT_EQ(s->Peers.size(), 3u);
    // The sorted order is nas, pi, se-got-wg-001, so the document's first peer is found last.
    EXPECT_EQ(s->Peers[2].Hostname, "se-got-wg-001");
    EXPECT_EQ(s->Peers[2].Country, "Sweden");
    EXPECT_EQ(s->Peers[2].City, "Gothenburg");
    EXPECT_EQ(s->Peers[0].Country, "");       // nas: null
    EXPECT_EQ(s->Peers[1].Country, "Japan");  // pi: names in any letter case
    std::string padded = doc;
    // simdjson may read a little past the end of the text, so the buffer needs SIMDJSON_PADDING
    // spare bytes after it. The reserve provides them, and the view below is told of them through
    // the capacity.
    padded.reserve(doc.size() + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    auto fast = decodeStatusFast(
        simdjson::padded_string_view(padded.data(), padded.size(), padded.capacity()), parser);
    // The fast decoder may decline a document. This stops the test if it did, so that the next
    // line really compares the results of two decoders.
    ASSERT_TRUE(fast);
    EXPECT_EQ(*fast, *decodeStatusTree(doc));
    EXPECT_FALSE(parseStatusJSON(R"({"Peer":{"k":{"HostName":"x","Location":"Sweden"}}})").ok());
}

TEST(ParseStatus, PeerNamesAndOrder) {
    auto s = parseStatusJSON(R"({"Peer":{
        "a":{"HostName":"beta","Online":true},
        "b":{"HostName":"alpha","Online":false},
        "c":{"HostName":"Alpha2","Online":true},
        "d":{"Online":false},
        "e":{"DNSName":"web-1.tail.ts.net.","Online":true},
        "f":{"DNSName":".hidden.ts.net.","Online":true}
    }})");
    ASSERT_TRUE(s.ok()) << s.errorText();
    // The online peers come first: ".hidden.ts.net" leads because a dot sorts before letters, and
    // it is kept whole because its first label is empty. "web-1" is the first label of a DNS name.
    // In the offline group "(unknown)", the peer with no name, precedes "alpha" because "(" sorts
    // before letters.
    EXPECT_EQ(names(s->Peers), (std::vector<std::string>{".hidden.ts.net", "Alpha2", "beta",
                                                         "web-1", "(unknown)", "alpha"}));

    // Lower-casing covers more than ASCII: "É" sorts as "é", so "échec" comes first.
    auto accented = parseStatusJSON(R"({"Peer":{
        "a":{"HostName":"Éclair","Online":true},
        "b":{"HostName":"échec","Online":true}
    }})");
    ASSERT_TRUE(accented.ok());
    // Lower-cased, both begin with "éc", and "h" before "l" decides. By raw bytes É (C3 89) would
    // come before é (C3 A9) and the two would swap.
    EXPECT_EQ(names(accented->Peers), (std::vector<std::string>{"échec", "Éclair"}));
}

TEST(ParseStatus, AndroidPeersAreNamedByTheirDNSName) {
    auto s = parseStatusJSON(testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                               "/tailscale/fixtures/status_android_peers.json"));
    ASSERT_TRUE(s.ok()) << s.errorText();
    // galaxy-tab can follow pixel-6a only by being in the offline group, since by name it would
    // come first.
    EXPECT_EQ(names(s->Peers), (std::vector<std::string>{"build-box", "pixel-6a", "galaxy-tab"}));
    EXPECT_EQ(s->Peers[1].DNSName, "pixel-6a.tail7f3a92.ts.net");
    // A HostName of exactly "localhost" counts as no name, so the DNS name is used, or "(unknown)"
    // when that is empty too. A longer name that merely starts with it is kept.
    EXPECT_EQ(displayName("localhost", ""), "(unknown)");
    EXPECT_EQ(displayName("localhost-lab", "x.ts.net."), "localhost-lab");
}

// Three kinds of failure: valid JSON that tells nothing about the node, a member of the wrong
// type, which the error names, and text that is not one JSON document. The last kind covers words
// before it, a second value after it, no text at all and bytes that are not UTF-8. The nested
// arrays must end in an error from a depth limit and not in an exhausted stack.
TEST(ParseStatus, Failures) {
    struct Case {
        std::string doc;
        std::string want;  // part of the error text
    } cases[] = {
        {"{}", "empty status payload"},
        {R"({"Peer":{},"Self":{"HostName":""}})", "empty status payload"},
        {R"({"BackendState":"Running","Peer":{"k":{"LastSeen":1700000000}}})", "LastSeen"},
        {R"({"BackendState":"Running","Peer":{"k":{"RxBytes":1.5}}})", "RxBytes"},
        {R"({"BackendState":5})", "BackendState"},
        {"Warning: client version differs\n{\"BackendState\":\"Running\"}", "invalid JSON"},
        {R"({"BackendState":"Running"} {})", "invalid JSON"},
        {"", "invalid JSON"},
        {"{\"BackendState\":\"Run\xff\xfe\"}", "invalid JSON"},
        {std::string(100000, '[') + std::string(100000, ']'), "too deep"},
    };
    for (const auto& c : cases) {
        auto s = parseStatusJSON(c.doc);
        // The nesting case is 200,000 bytes long, so failure messages print just the first 80.
        ASSERT_FALSE(s.ok()) << c.doc.substr(0, 80);
        EXPECT_NE(s.errorText().find(c.want), std::string::npos)
            << c.doc.substr(0, 80) << " -> " << s.errorText();
    }
    // BackendState alone is enough for a reading: a stopped backend with no peers is not an empty
    // payload.
    auto stopped = parseStatusJSON(R"({"BackendState":"Stopped"})");
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(stopped->Peers.empty());
}

// A peer taken from the last reading, told apart from one decoded again by a mark the
// document does not have.
constexpr std::string_view kTaken = "(from the last reading)";

// Returns the names of the marked peers in list order and clears the marks in place. The caller
// can then compare the list with one decoded afresh, provided the OS of the peers compared with is
// empty too.
std::vector<std::string> takenAndUnmarked(peerList& peers) {
    std::vector<std::string> taken;
    for (auto& p : peers)
        if (p.OS == kTaken) {
            taken.push_back(p.Hostname);
            p.OS.clear();
        }
    return taken;
}

// A reading after the last takes from it each peer whose key and text have not changed and
// decodes the others, and reads as the same document read alone: a changed, a removed and
// a new peer, two peers that swapped texts, one that kept its text but not its place in the
// document, a repeated key (its first place, its last text).
TEST(ParseStatus, AReadingAfterTheLastDecodesOnlyThePeersThatChanged) {
    auto last = parseStatusJSON(R"({"BackendState":"Running","Self":{"HostName":"desk"},"Peer":{
        "k1":{"HostName":"same","Online":true,"RxBytes":10},
        "k2":{"HostName":"moving","Online":true,"RxBytes":10},
        "k3":{"HostName":"leaving","Online":false},
        "k35":{"HostName":"stays"},
        "k4":{"HostName":"four","Online":true},
        "k5":{"HostName":"five","Online":false},
        "k7":null}})")
                    .value();
    // The mark goes on the peer read from k7's null as well, which is named "(unknown)". None of
    // the documents here sets OS, so a marked peer in a later reading can only have come from this
    // one.
    for (auto& p : last.Peers) p.OS = kTaken;
    // k1, k35 and k7 keep both key and text, though k35 moves from fourth place to third. k2's
    // RxBytes goes from 10 to 4106, k3 is gone, and k4 and k5 swap texts, so a known text under
    // another key must not be reused. k6 is new and written twice, "draft" and then "new".
    const std::string after = R"({"BackendState":"Running","Self":{"HostName":"desk"},"Peer":{
        "k1":{"HostName":"same","Online":true,"RxBytes":10},
        "k2":{"HostName":"moving","Online":true,"RxBytes":4106},
        "k35":{"HostName":"stays"},
        "k4":{"HostName":"five","Online":false},
        "k5":{"HostName":"four","Online":true},
        "k6":{"HostName":"draft"},
        "k7":null,
        "k6":{"HostName":"new","Online":true}}})";
    // The yardstick: the same document read with no earlier reading to draw on.
    auto alone = parseStatusJSON(after).value();
    std::string doc = after;
    auto read = parseStatusDocument(doc, statusParser(), last).value();
    // The names come in sorted order, not document order: "same" is online, and the other two are
    // offline.
    EXPECT_EQ(takenAndUnmarked(read.Peers),
              (std::vector<std::string>{"same", "(unknown)", "stays"}));
    EXPECT_EQ(read.Peers, alone.Peers);
    // The taken peers are shared with the last reading until changed: unmarking them here
    // left the last reading's marks.
    EXPECT_TRUE(std::all_of(std::as_const(last.Peers).begin(), std::as_const(last.Peers).end(),
                            [](const peerInfo& p) { return p.OS == kTaken; }));
    EXPECT_EQ(read.PeerDigests, alone.PeerDigests);
    // Eight members are written but k6 appears twice, leaving seven distinct keys: k1, k2, k35,
    // k4, k5, k6 and k7.
    ASSERT_EQ(read.PeerDigests.size(), 7u);

    // A last reading whose peers were changed by hand since has nothing to give.
    auto trimmed = last;
    // This changes Peers but not PeerDigests, so the two no longer describe the same list and
    // every peer has to be decoded again.
    trimmed.Peers.pop_back();
    // doc is filled anew from after, so this call does not depend on what the earlier one left in
    // the string.
    doc = after;
    auto afterTrimmed = parseStatusDocument(doc, statusParser(), trimmed).value();
    EXPECT_TRUE(takenAndUnmarked(afterTrimmed.Peers).empty());
    EXPECT_EQ(afterTrimmed.Peers, alone.Peers);

    // A document the fast path declines (a repeated member) is read whole, and leaves the
    // next reading nothing to take.
    std::string repeated =
        R"({"BackendState":"Running","Peer":{"k1":{"HostName":"same","Online":true,"RxBytes":10,"RxBytes":11}}})";
    auto tree = parseStatusDocument(repeated, statusParser(), last).value();
    EXPECT_TRUE(takenAndUnmarked(tree.Peers).empty());
    // The later of two values wins, 11 over 10, just as the last text wins for a repeated peer
    // key.
    EXPECT_EQ(tree.Peers.at(0).RxBytes, 11);
    EXPECT_TRUE(tree.PeerDigests.empty());
}

TEST(ParseStatus, TenMegabyteDocumentDecodes) {
    std::string doc = R"({"BackendState":"Running","Self":{"HostName":"me"},"Peer":{)";
    // Padding alone gives 40000 * 200 = 8,000,000 bytes, and the keys, IDs and names carry the
    // document past ten million. Every third peer from i = 0 is offline, 13,334 in all, so both
    // groups exist and the front and back checks show that sorting holds at this size.
    for (int i = 0; i < 40000; ++i) {
        if (i) doc += ",";
        doc += "\"nodekey:" + std::to_string(i) + "\":{\"ID\":\"n" + std::to_string(i) +
               "\",\"HostName\":\"host-" + std::to_string(i) +
               "\",\"Online\":" + (i % 3 ? "true" : "false") + ",\"Padding\":\"" +
               std::string(200, 'p') + "\"}";
    }
    doc += "}}";
    ASSERT_GT(doc.size(), 10u * 1000 * 1000);
    auto s = parseStatusJSON(doc);
    ASSERT_TRUE(s.ok()) << s.errorText();
    EXPECT_EQ(s->Peers.size(), 40000u);
    EXPECT_TRUE(s->Peers.front().Online);
    EXPECT_FALSE(s->Peers.back().Online);
}

// Every peer once, online first, then by lower-cased name, whatever the order they came in.
TEST(StatusHelpers, PeersAreSorted) {
    peerList peers;
    unsigned seed = 7;
    for (int i = 0; i < 1000; ++i) {
        // A fixed seed yields the same 1000 peers on each run. Unsigned arithmetic wraps on
        // overflow, which is well defined.
        seed = seed * 1103515245 + 12345;
        peerInfo p;
        // Names in lower case already, with capitals, and with capitals beyond ASCII.
        const char* prefixes[] = {"Host-", "host-", "\xc3\x89mile-", "\xc3\xa9mile-"};
        // seed / 7 % 4 picks the prefix and seed % 997 the number. The four prefixes fold to two
        // once lower-cased, so different peers can tie on the sort key.
        p.Hostname = prefixes[seed / 7 % 4] + std::to_string(seed % 997);
        p.ID = std::to_string(i);
        p.Online = seed % 5 != 0;
        peers.push_back(p);
    }
    // Copied before sortPeers runs. The reference order is the plain rule, lower-casing both names
    // in every comparison.
    std::vector<peerInfo> expected(peers.begin(), peers.end());
    std::stable_sort(expected.begin(), expected.end(), [](const peerInfo& a, const peerInfo& b) {
        if (a.Online != b.Online) return a.Online;
        return toLower(a.Hostname) < toLower(b.Hostname);
    });
    sortPeers(peers);
    ASSERT_EQ(peers.size(), expected.size());
    std::set<std::string> ids;
    // Just the sort keys are compared, because sortPeers is free to put tied peers in another
    // order than the reference. The set of IDs then proves that no peer was lost or doubled.
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i].Online, expected[i].Online) << i;
        EXPECT_EQ(toLower(peers[i].Hostname), toLower(expected[i].Hostname)) << i;
        ids.insert(peers[i].ID);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(StatusHelpers, SplitDisplayAndTrim) {
    using V = std::vector<std::string>;
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(splitIPs(V{"100.1.1.1", "fd7a::1"}), P("100.1.1.1", "fd7a::1"));
    // The first address of each family wins. "x" lands in the IPv4 place, so the split does not
    // ask whether a text is a well-formed address.
    EXPECT_EQ(splitIPs(V{"fd7a::1", "fd7a::2", "x", "y"}), P("x", "fd7a::1"));
    EXPECT_EQ(splitIPs(V{}), P("", ""));
    EXPECT_EQ(displayName("host", "dns.ts.net."), "host");
    EXPECT_EQ(displayName("", "dns.ts.net."), "dns");
    // With the trailing dot gone there is no further dot to cut at, so the whole text is the name.
    EXPECT_EQ(displayName("", "single."), "single");
    EXPECT_EQ(displayName("", ".lead.ts.net."), ".lead.ts.net");
    // Trimming the dot leaves nothing, which counts as no name.
    EXPECT_EQ(displayName("", "."), "(unknown)");
    EXPECT_EQ(displayName("", ""), "(unknown)");
    EXPECT_EQ(trimDot("a.b.."), "a.b.");
    EXPECT_EQ(trimDot(""), "");
}

// Runs fetchStatus with a fake "tailscale" first on PATH.
class FetchStatus : public ::testing::Test {
  protected:
    // The scratch directory comes first on PATH so that the fake is found before an installed
    // tool; /usr/bin and /bin follow for the cat, head and tr the scripts call. The changed PATH
    // lasts until the fetch has returned. A further call in the same test replaces the script.
    statusSnapshot fetchWith(const std::string& script) {
        dir_.write("tailscale", "#!/bin/sh\n" + script + "\n", true);
        ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
        return fetchStatus();
    }
    TempDir dir_;
};

TEST_F(FetchStatus, MissingTool) {
    // PATH is the empty scratch directory alone, so the tool is missing even on a machine that has
    // it installed.
    ScopedEnv path("PATH", dir_.path());
    Time fixed = *parseRFC3339("2024-11-02T09:20:00Z");
    // With the clock fixed, FetchedAt can be compared exactly. A failed fetch is stamped too.
    ScopedNow clock([&] { return fixed; });
    auto s = fetchStatus();
    EXPECT_EQ(s.BackendState, "NoBinary");
    EXPECT_TRUE(s.MissingCLI);
    EXPECT_EQ(s.Err, "Tailscale CLI not found on PATH. Install Tailscale, then reopen this app.");
    EXPECT_EQ(s.FetchedAt, fixed);
    EXPECT_TRUE(s.Peers.empty());
}

// Each poll of the service's monitor is given the reading before it; the tool's document,
// unchanged since, is taken from it whole.
TEST_F(FetchStatus, APollTakesWhatHasNotChangedFromTheLastReading) {
    dir_.write("status.json", fixture("status_running.json"));
    dir_.write("tailscale", "#!/bin/sh\ncat '" + dir_.path() + "/status.json'\n", true);
    ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
    serviceMonitor<statusSnapshot> m(tailscaleRecord());
    m.refresh();
    auto first = *m.snapshot();
    ASSERT_FALSE(first.Peers.empty());
    // The marked copy is put in place as the monitor's current reading, so the second refresh is
    // handed it. A peer that still carries the mark afterwards was taken over and not decoded.
    auto marked = first;
    for (auto& p : marked.Peers) p.OS = kTaken;
    m.set(marked);
    m.refresh();
    auto second = *m.snapshot();
    EXPECT_EQ(takenAndUnmarked(second.Peers).size(), first.Peers.size());
    // Unmarking left OS empty in second, so the OS values read from the fixture are cleared here
    // before the lists are compared.
    for (std::size_t i = 0; i < first.Peers.size(); ++i) first.Peers[i].OS.clear();
    EXPECT_EQ(second.Peers, first.Peers);

    // A fetch put in its place is called as it is, with no reading before it.
    int calls = 0;
    m.setFetch([&] {
        ++calls;
        return first;
    });
    m.refresh();
    EXPECT_EQ(calls, 1);
}

// If the tool fails, its output with the surrounding blank lines cut becomes the error, or the
// exit status or signal when it printed nothing. If it exits with 0 but prints no usable document,
// the parser's error is used, and an empty output counts as such.
TEST_F(FetchStatus, FailuresFoldIntoTheSnapshot) {
    struct Case {
        std::string script;
        std::string err;  // exact, or a prefix when it ends with ": "
    } cases[] = {
        {"printf '\\n\\nfailed to connect to local tailscaled; it doesn'\"'\"'t appear to be "
         "running "
         "(sudo systemctl start tailscaled ?)\\n\\n' >&2; exit 1",
         "tailscale status failed: failed to connect to local tailscaled; it doesn't appear to be "
         "running (sudo systemctl start tailscaled ?)"},
        {"exit 1", "tailscale status failed: exit status 1"},
        {"kill -9 $$", "tailscale status failed: signal: killed"},
        {"exit 0", "parse status JSON: "},
        {"echo 'Warning: client version \"1.80.0\" != tailscaled server version \"1.78.1\"' "
         ">&2; echo 'not json'",
         "parse status JSON: "},
        {"echo '{}'", "parse status JSON: empty status payload"},
    };
    for (const auto& c : cases) {
        auto s = fetchWith(c.script);
        EXPECT_EQ(s.BackendState, "FetchError") << c.script;
        // MissingCLI and "NoBinary" are kept for a tool that is not on PATH; a tool that ran and
        // failed gives "FetchError".
        EXPECT_FALSE(s.MissingCLI);
        EXPECT_FALSE(s.FetchedAt.isZero());
        EXPECT_TRUE(s.Peers.empty());
        if (c.err.ends_with(": ") && c.err != s.Err) {
            EXPECT_TRUE(s.Err.starts_with(c.err)) << c.script << " -> " << s.Err;
            EXPECT_GT(s.Err.size(), c.err.size()) << "the decoder's own text follows";
        } else {
            EXPECT_EQ(s.Err, c.err) << c.script;
        }
    }
}

TEST_F(FetchStatus, ACLINewerThanItsDaemonOnlyWarns) {
    // After an upgrade that did not restart the daemon: a warning on standard error, the
    // document on standard output, exit status 0.
    std::string doc = testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                        "/tailscale/fixtures/status_running.json");
    std::string path = dir_.write("status.json", doc);
    auto s = fetchWith(
        "echo 'Warning: client version \"1.80.0\" != tailscaled server version "
        "\"1.78.1\"' >&2; cat '" +
        path + "'");
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.BackendState, "Running");
    EXPECT_FALSE(s.Peers.empty());

    // When the tool fails, its whole output (both streams) still makes the error text.
    auto failed = fetchWith("echo 'Warning: client version differs' >&2; echo 'no daemon'; exit 1");
    EXPECT_EQ(failed.Err, "tailscale status failed: Warning: client version differs\nno daemon");
}

TEST_F(FetchStatus, OutputPastTheCapEndsTheTool) {
    // 140,000,000 bytes is above the cap of 128 MiB, which is 134,217,728.
    auto s = fetchWith("head -c 140000000 /dev/zero | tr '\\0' 'x'");
    EXPECT_EQ(s.BackendState, "FetchError");
    EXPECT_EQ(s.Err, "tailscale status: output larger than 128 MiB");
    // Below the cap an undecodable document fails as before, with a bounded text.
    auto below = fetchWith("printf '{\"Peer\":{\"'; head -c 1000000 /dev/zero | tr '\\0' 'k'");
    EXPECT_TRUE(below.Err.starts_with("parse status JSON: ")) << below.Err.substr(0, 100);
    // The document breaks off inside a key of a million characters, and that key must not be
    // carried into the error text.
    EXPECT_LE(below.Err.size(), 400u);
    // A failing tool's long output is cut where it becomes the error text.
    auto failed = fetchWith("head -c 200000 /dev/zero | tr '\\0' 'e' >&2; exit 1");
    // The limit is counted in bytes and includes the ellipsis, which takes three in UTF-8: 297
    // times "e" and "…" make 300.
    EXPECT_EQ(failed.Err.size(), std::string("tailscale status failed: ").size() + 300);
    EXPECT_TRUE(failed.Err.ends_with("e…"));
}

TEST_F(FetchStatus, RealisticDocumentWithArguments) {
    dir_.write("status.json", fixture("status_running.json"));
    Time fixed = *parseRFC3339("2024-11-02T09:20:00Z");
    ScopedNow clock([&] { return fixed; });
    // The script exits with 9 unless it is called with status --json, so the empty Err below also
    // proves which arguments were passed.
    auto s = fetchWith("[ \"$1 $2\" = 'status --json' ] || exit 9; cat '" +
                       dir_.file("status.json") + "'");
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.BackendState, "Running");
    EXPECT_EQ(s.Peers.size(), 4u);
    EXPECT_EQ(s.FetchedAt, fixed);
}

}  // namespace
}  // namespace meshdeck
