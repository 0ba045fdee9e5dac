// The daemon read live: its bus through a stand-in daemon on a unix socket, script by
// script; the owner check; the line stream of the HTTP client.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/http.h"
#include "support/app_fixture.h"
#include "support/fake_daemon.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "tailscale/fetch.h"
#include "tailscale/live.h"
#include "tailscale/local.h"
#include "tailscale/notify.h"
#include "tailscale/record.h"
#include "tailscale/serve.h"

namespace meshdeck {
namespace {

// A status document of this node and peers 1..n ("p1" online, the others not).
std::string statusDoc(const std::string& self, int peers, const std::string& firstName = "p1") {
    std::string doc = R"({"BackendState":"Running","Self":{"HostName":")" + self +
                      R"(","TailscaleIPs":["100.64.0.1"]},"Peer":{)";
    for (int i = 1; i <= peers; ++i) {
        const std::string id = std::to_string(i);
        doc += (i > 1 ? "," : "") + std::string(R"("nodekey:)") + id + R"(":{"ID":"s)" + id +
               R"(","NodeID":)" + id + R"(,"HostName":")" + (i == 1 ? firstName : "p" + id) +
               R"(","Online":)" + (i == 1 ? "true" : "false") + R"(,"RxBytes":)" + id +
               R"(00,"Addrs":["203.0.113.)" + id + R"(:41641"]})";
    }
    return doc + "}}";
}

std::string initialLine(const std::string& self, int peers) {
    return R"({"Version":"1.90.0","State":6,"InitialStatus":)" + statusDoc(self, peers) + "}\n";
}

// Runs the live reading against `daemon` until the test ends, keeping what it posts.
constexpr liveTiming kFast{.fold = std::chrono::milliseconds(1),
                           .reconnectFirst = std::chrono::milliseconds(1),
                           .reconnectMost = std::chrono::milliseconds(4),
                           .firstMessage = std::chrono::milliseconds(10'000),
                           .period = std::chrono::milliseconds(10'000)};

class watcher {
  public:
    explicit watcher(const testing::fakeDaemon& daemon, liveTiming timing = kFast)
        : env_("TAILSCALE_SOCKET", daemon.path()), thread_([this, timing](std::stop_token stop) {
              watchTailscale(
                  stop, [this](statusSnapshot s) { keep(std::move(s)); }, timing);
          }) {}
    std::size_t count() {
        std::lock_guard lock(mu_);
        return readings_.size();
    }

    // Whether a reading that `holds` comes (within `limit`: it is waited for, never timed).
    bool comes(const std::function<bool(const statusSnapshot&)>& holds,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return testing::waitUntil(
            [&] {
                std::lock_guard lock(mu_);
                return !readings_.empty() && holds(readings_.back());
            },
            limit);
    }
    statusSnapshot latest() {
        std::lock_guard lock(mu_);
        return readings_.back();
    }

  private:
    void keep(statusSnapshot s) {
        std::lock_guard lock(mu_);
        readings_.push_back(std::move(s));
    }
    testing::ScopedEnv env_;
    std::mutex mu_;
    std::vector<statusSnapshot> readings_;
    std::jthread thread_;
};

const peerInfo* peer(const statusSnapshot& s, std::int64_t node) {
    for (const auto& p : s.Peers)
        if (p.NodeID == node) return &p;
    return nullptr;
}

struct busCase {
    const char* name;
    std::vector<testing::busScript> bus;
    std::string status;  // what GET /localapi/v0/status answers
    std::function<bool(const statusSnapshot&)> expected;
    int serveStatus = 200;  // of the answer to GET /localapi/v0/serve-config
    int serveReads = 0;     // at least so many reads of it once the reading has come
};

// The node serving one address, public through Funnel.
const std::string kServeConfig =
    R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Proxy":"http://127.0.0.1:3000"}}}},)"
    R"("AllowFunnel":{"desk.tail9c3e.ts.net:443":true}})";

TEST(TailscaleLive, EachBusScriptEndsInItsReading) {
    const std::string patch = R"({"PeerChangedPatch":[{"NodeID":1,"Online":false,"DERPRegion":2,)"
                              R"("Endpoints":["198.51.100.9:41641"]},{"NodeID":77,"Online":true}]})"
                              "\n";
    const busCase cases[] = {
        {"initial status, patches (one for an unknown node), a removal",
         {{.writes = {initialLine("desk", 3), patch, "{\"PeersRemoved\":[3]}\n"}}},
         "",
         [](const statusSnapshot& s) {
             const peerInfo* p1 = peer(s, 1);
             return s.Source == tailscaleSource::stream && s.Peers.size() == 2 && p1 &&
                    !p1->Online && p1->Relay == "fra" &&
                    p1->Addrs == std::vector<std::string>{"198.51.100.9:41641"} &&
                    p1->RxBytes == 100 && !peer(s, 3);
         }},
        {"a line cut across chunks, a malformed one dropped and said",
         {{.writes = {initialLine("desk", 2).substr(0, 40), initialLine("desk", 2).substr(40),
                      "{\"PeerChangedPatch\":[{\"NodeID\":2,\"Onl", "ine\":true}]}\n",
                      "{not json\n", "{\"State\":4}\n"}}},
         "",
         [](const statusSnapshot& s) {
             return s.Hostname == "desk" && peer(s, 2) && peer(s, 2)->Online &&
                    s.BackendState == "Stopped" && !s.SourceNote.empty();
         }},
        {"the first message's other members beside its status: state, preferences",
         {{.writes = {R"({"Version":"1.90.0","State":4,"InitialStatus":)" + statusDoc("desk", 2) +
                      R"(,"Prefs":{"ExitNodeID":"s2","ExitNodeAllowLANAccess":true}})"
                      "\n"}}},
         "",
         [](const statusSnapshot& s) {
             return s.Hostname == "desk" && s.BackendState == "Stopped" && s.AllowLAN == true &&
                    s.ExitNodeName == "p2" && s.Peers.size() == 2;
         }},
        {"a closed stream: connected again, a new initial status",
         {{.writes = {initialLine("before", 1)}, .close = true},
          {.writes = {initialLine("after", 2)}}},
         "",
         [](const statusSnapshot& s) {
             return s.Hostname == "after" && s.Source == tailscaleSource::stream;
         }},
        {"an older daemon: its status read over the socket",
         {{.writes = {"{\"Version\":\"1.40.0\",\"State\":6}\n"}}},
         statusDoc("old", 2),
         [](const statusSnapshot& s) {
             // Nothing served ("null"), and that read.
             return s.Hostname == "old" && s.Peers.size() == 2 &&
                    s.Source == tailscaleSource::stream && s.ServingRead && s.Serving.empty();
         }},
        {"what is served read at connect and again after the preferences change",
         {{.writes = {initialLine("desk", 2)},
           .afterServeRead =
               {"{\"Prefs\":{\"ExitNodeID\":\"s1\",\"ExitNodeAllowLANAccess\":true}}\n"}}},
         "",
         [](const statusSnapshot& s) {
             return s.ServingRead && s.Serving.size() == 1 && s.Serving[0].Funnel &&
                    s.Serving[0].Address == "https://desk.tail9c3e.ts.net" && s.AllowLAN == true &&
                    s.ExitNodeName == "p1";
         },
         200,
         2},
        {"what is served unreadable: said, nothing taken for it",
         {{.writes = {initialLine("desk", 1)}}},
         "",
         [](const statusSnapshot& s) {
             return s.Hostname == "desk" && !s.ServingRead &&
                    s.SourceNote.find("what this node serves could not be read") !=
                        std::string::npos;
         },
         500},
        {"a patch of a field no patch maps: the status read again",
         {{.writes = {initialLine("desk", 2),
                      "{\"PeerChangedPatch\":[{\"NodeID\":1,\"Novel\":true}]}\n"}}},
         statusDoc("desk", 2, "renamed"),
         [](const statusSnapshot& s) { return peer(s, 1) && peer(s, 1)->Hostname == "renamed"; }},
        {"a full node changed: the status read again",
         {{.writes = {initialLine("desk", 1), "{\"PeersChanged\":[{\"ID\":2}]}\n"}}},
         statusDoc("desk", 2),
         [](const statusSnapshot& s) { return s.Peers.size() == 2; }},
        {"a daemon that denies this user: the tool, and why",
         {{.status = 403}},
         "",
         [](const statusSnapshot& s) {
             return s.Source == tailscaleSource::tool &&
                    s.SourceNote.find("denies this user") != std::string::npos;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
        for (const auto& s : c.bus) daemon.addBus(s);
        if (!c.status.empty()) daemon.setStatus(c.status);
        daemon.setServeConfig(c.serveStatus == 200 && c.serveReads ? kServeConfig : "null",
                              c.serveStatus);
        watcher w(daemon);
        EXPECT_TRUE(w.comes(c.expected))
            << w.latest().Hostname << " · " << w.latest().Err << " · " << w.latest().SourceNote;
        EXPECT_TRUE(testing::waitUntil([&] { return daemon.serveReads() >= c.serveReads; }));
        EXPECT_EQ(daemon.lastBusPath(),
                  "/localapi/v0/watch-ipn-bus?mask=" + std::to_string(kBusMask));
    }
}

// From the daemon to the notice: an address the node serves becomes public through Funnel
// between two reads of the serve configuration, and the readings the stream posts make the
// window's cards tell it once.
TEST(TailscaleLive, FunnelTurnedOnIsToldFromTheStream) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    const std::string tailnetOnly =
        R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Proxy":"http://127.0.0.1:3000"}}}}})";
    daemon.setServeConfig(tailnetOnly);
    daemon.addBus({.writes = {initialLine("desk", 1)}});
    liveTiming timing = kFast;
    timing.serve = std::chrono::milliseconds(5);
    watcher w(daemon, timing);
    testing::testApp app;
    std::vector<notice> told;
    app.cards().tell({.notifyFunnel = [&](const notice& n) { told.push_back(n); }});
    auto shown = [&](bool funnel) {
        return w.comes([&](const statusSnapshot& s) {
            if (!readsServing(s) || s.Serving.size() != 1 || s.Serving[0].Funnel != funnel)
                return false;
            app.services().tailscale.set(s);
            app.cards().review(nullptr);
            return true;
        });
    };
    ASSERT_TRUE(shown(false));
    EXPECT_TRUE(told.empty());
    daemon.setServeConfig(
        R"({"Web":{"desk.tail9c3e.ts.net:443":{"Handlers":{"/":{"Proxy":)"
        R"("http://127.0.0.1:3000"}}}},"AllowFunnel":{"desk.tail9c3e.ts.net:443":true}})");
    ASSERT_TRUE(shown(true));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].summary, "desk.tail9c3e.ts.net is public through Funnel");
}

TEST(TailscaleLive, AStreamWithNoFirstMessageGivesWayToTheStatus) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    daemon.addBus({});  // holds the stream open and says nothing
    daemon.setStatus(statusDoc("read-instead", 1));
    liveTiming timing = kFast;
    timing.firstMessage = std::chrono::milliseconds(1);
    watcher w(daemon, timing);
    EXPECT_TRUE(w.comes([](const statusSnapshot& s) {
        return s.Hostname == "read-instead" && s.Source == tailscaleSource::socket;
    }));
}

// Every reconnect closes what the last connection opened.
TEST(TailscaleLive, ReconnectsLeakNoDescriptor) {
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    constexpr int kReconnects = 1000;
    for (int i = 0; i < kReconnects; ++i)
        daemon.addBus({.writes = {initialLine("round" + std::to_string(i), 1)}, .close = true});
    daemon.addBus({.writes = {initialLine("last", 1)}});
    const auto before = openDescriptors();
    watcher w(daemon);
    // A thousand connections take a while under the sanitizers on a busy machine.
    ASSERT_TRUE(w.comes(
        [](const statusSnapshot& s) { return s.Hostname == "last" && s.ServingRead; },
        std::chrono::seconds(120)));
    EXPECT_EQ(daemon.busConnections(), kReconnects + 1);
    // The stream held open: its two ends, and what libcurl keeps for each of the two
    // handles of the session (the stream's, and the reads' beside it), once the stand-in
    // has closed its end of the last read of what is served.
    EXPECT_TRUE(testing::waitUntil([&] { return openDescriptors() <= before + 6; }))
        << openDescriptors() << " open, " << before << " before";
}

// A message makes a new reading from the last: the peers it does not touch are the last
// reading's own, a patched one its own copy.
TEST(TailscaleLive, AMessageSharesTheUntouchedPeers) {
    auto last = parseStatusJSON(statusDoc("desk", 3));
    ASSERT_TRUE(last);
    statusSnapshot next = *last;
    auto n = decodeNotify(
        R"({"PeerChangedPatch":[{"NodeID":3,"Online":true,"Key":"nodekey:new"}],)"
        R"("Prefs":{"ExitNodeID":"s2"},"State":5,)"
        R"("Health":{"Warnings":{"b":{"Text":"second"},"a":{"Text":"first"}}},)"
        R"("SelfChange":{"Name":"desk.tail9c3e.ts.net.","Addresses":["100.64.0.9/32"],)"
        R"("Hostinfo":{"Hostname":"desk2"}}})");
    ASSERT_TRUE(n);
    const notifyOutcome o = applyNotify(next, *n, {});
    EXPECT_TRUE(o.changed);
    EXPECT_FALSE(o.readStatus);
    EXPECT_EQ(next.BackendState, "Starting");
    EXPECT_EQ(next.Health, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(next.Hostname, "desk2");
    EXPECT_EQ(next.DNSName, "desk.tail9c3e.ts.net");
    EXPECT_EQ(next.IPv4, "100.64.0.9");
    EXPECT_EQ(next.ExitNodeName, "p2");
    ASSERT_EQ(next.Peers.size(), 3u);
    for (std::size_t i = 0; i < next.Peers.size(); ++i) {
        const auto& p = next.Peers.shared(i);
        const bool touched = p->NodeID != 1;  // 2 became the exit node, 3 was patched
        bool shared = false;
        for (std::size_t j = 0; j < last->Peers.size(); ++j) shared |= last->Peers.shared(j) == p;
        EXPECT_EQ(shared, !touched) << p->NodeID;
    }
    EXPECT_TRUE(peer(next, 3)->Online);
    EXPECT_EQ(peer(next, 3)->PublicKey, "nodekey:new");
    EXPECT_FALSE(peer(*last, 3)->Online);     // the last reading is as it was
    EXPECT_EQ(next.Peers.front().NodeID, 1);  // online ones first, by name
    EXPECT_EQ(next.Peers[1].NodeID, 3);
}

// A burst the daemon writes message by message, each soon after the last, is one reading
// with the status it follows, not the first of its messages and then the rest a fold later.
TEST(TailscaleLive, ABurstWrittenMessageByMessageIsOneReading) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    testing::busScript burst{.writes = {initialLine("desk", 20)}, .gap = std::chrono::milliseconds(2)};
    for (int node = 1; node <= 20; ++node)
        burst.writes.push_back(R"({"PeerChangedPatch":[{"NodeID":)" + std::to_string(node) +
                               R"(,"Online":true}]})" "\n");
    daemon.addBus(std::move(burst));
    liveTiming timing = kFast;
    timing.fold = std::chrono::seconds(3);  // a generous fold and settle: no load breaks the burst
    timing.settle = std::chrono::seconds(1);
    watcher w(daemon, timing);
    ASSERT_TRUE(w.comes([](const statusSnapshot& s) {
        return s.Peers.size() == 20 && std::all_of(s.Peers.begin(), s.Peers.end(),
                                                   [](const peerInfo& p) { return p.Online; });
    }));
    EXPECT_EQ(w.count(), 1u);
}

// A fold sorts again only the peers that went online or offline: the order is the one a
// whole sort gives, with names told apart past the keys' first bytes (a long shared start,
// one name the start of another, capitals), and the kept places find each peer after it.
TEST(TailscaleLive, SortingTheMovedPeersIsSortingThemAll) {
    peerList peers;
    for (int i = 0; i < 40; ++i) {
        peerInfo p;
        p.NodeID = i + 1;
        const std::string number = std::to_string(i * 7 % 40);
        p.Hostname = i % 5 == 1   ? "build-runner-eu-" + number  // the same first 14 bytes
                     : i % 3 != 0 ? "Host-" + number
                                  : "host-" + number;  // "host-1" starts "host-10"
        p.Online = i % 4 == 0;
        peers.push_back(std::move(p));
    }
    sortPeers(peers);
    statusSnapshot s;  // sorted fold after fold, its places and keys kept from one to the next
    s.Peers = peers;
    nodePlaces places;
    ASSERT_GE(places.find(s, 1), 0);
    for (const std::vector<std::size_t>& moved :
         {std::vector<std::size_t>{0}, {39}, {3, 3, 17}, {0, 1, 2, 38, 39}, {}, {5, 6, 30}}) {
        peerList some = peers, all = peers;
        for (std::size_t i : moved) {
            some[i].Online = !some[i].Online;
            all[i].Online = some[i].Online;
        }
        sortMovedPeers(some, moved);
        sortPeers(all);
        EXPECT_EQ(some, all) << moved.size();
        for (std::size_t i : moved) s.Peers[i].Online = !std::as_const(s.Peers)[i].Online;
        places.sortMoved(s.Peers, moved);
        peerList whole = s.Peers;
        sortPeers(whole);
        EXPECT_EQ(s.Peers, whole) << moved.size();
        for (std::size_t i = 0; i < s.Peers.size(); ++i)
            EXPECT_EQ(places.find(s, std::as_const(s.Peers)[i].NodeID), std::int64_t(i));
    }
}

// The kept places find every peer (NodeIDs in runs and spread wide alike), none for a
// NodeID not there, and the new place of a peer after the peers moved.
TEST(TailscaleLive, ThePlacesFindEachPeerByItsNodeID) {
    statusSnapshot s;
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 1; i <= 600; ++i) ids.push_back(i);
    for (std::int64_t i = 1; i <= 400; ++i) ids.push_back(i << 32 | 7);
    for (std::int64_t id : ids) s.Peers.push_back(peerInfo{.NodeID = id});
    nodePlaces places;
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(places.find(s, ids[i]), std::int64_t(i));
    for (std::int64_t absent : {std::int64_t{0}, std::int64_t{601}, std::int64_t{-3}})
        EXPECT_EQ(places.find(s, absent), -1) << absent;
    std::swap(s.Peers[0], s.Peers[999]);
    EXPECT_EQ(places.find(s, 1), 999);
    EXPECT_EQ(places.find(s, ids[999]), 0);
}

TEST(TailscaleLive, WhatIsNoMessageIsRefused) {
    for (const char* line : {"null", "42", "\"text\"", "[1]", "{\"State\":\"six\"}", "{"})
        EXPECT_FALSE(decodeNotify(line)) << line;
}

TEST(TailscaleLive, TheMaskAsksForDeltasAndNeverForTheRateLimit) {
    EXPECT_EQ(kBusMask, 2u | 4u | 128u | 4096u | 16384u | 32768u);
    EXPECT_EQ(kBusMask & 256u, 0u);
}

TEST(TailscaleLive, NoSocketReadsTheTool) {
    testing::TempDir dir;
    testing::ScopedEnv env("TAILSCALE_SOCKET", dir.file("absent.sock"));
    testing::ScopedEnv path("PATH", dir.path());  // no tool either
    const statusSnapshot s = fetchStatusEither({});
    EXPECT_EQ(s.Source, tailscaleSource::tool);
    EXPECT_EQ(s.BackendState, "NoBinary");
}

TEST(TailscaleLive, ACheckReadsOneStatusOverTheSocket) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    daemon.setStatus(statusDoc("desk", 2));
    daemon.setServeConfig(kServeConfig);
    testing::ScopedEnv env("TAILSCALE_SOCKET", daemon.path());
    const statusSnapshot s = fetchStatusEither({});
    EXPECT_TRUE(s.ServingRead);
    ASSERT_EQ(s.Serving.size(), 1u);  // read once, with the status
    EXPECT_EQ(daemon.serveReads(), 1);
    EXPECT_EQ(s.Source, tailscaleSource::socket) << s.Err << " · " << s.SourceNote;
    EXPECT_EQ(s.Hostname, "desk");
    ASSERT_EQ(s.Peers.size(), 2u);
    EXPECT_EQ(daemon.busConnections(), 0);
    EXPECT_EQ(peer(s, 1)->CurAddr, "");
    EXPECT_EQ(peer(s, 1)->Addrs, std::vector<std::string>{"203.0.113.1:41641"});
}

// A press of "Refresh" while the stream is connected reads the status over the socket and
// stays live (the stream goes on); after the stream, the same read is polled again.
TEST(TailscaleLive, APressWhileLiveStaysLive) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    daemon.setStatus(statusDoc("desk", 2));
    testing::ScopedEnv env("TAILSCALE_SOCKET", daemon.path());
    const auto record = tailscaleRecord();
    for (const auto& [was, is] : {std::pair{tailscaleSource::stream, tailscaleSource::stream},
                                 std::pair{tailscaleSource::socket, tailscaleSource::socket}}) {
        statusSnapshot last;
        last.Source = was;
        const statusSnapshot s = record.fetchAfter(last);
        EXPECT_EQ(s.Source, is) << s.Err;
        EXPECT_EQ(judgeTailscale(s).live, is == tailscaleSource::stream);
    }
}

TEST(TailscaleLive, TheSocketsOwnerIsRootOrThisUser) {
    struct {
        uid_t owner, self;
        bool allowed;
    } cases[] = {{0, 1000, true}, {1000, 1000, true}, {1001, 1000, false}, {0, 0, true}};
    for (const auto& c : cases) EXPECT_EQ(daemonOwnerAllowed(c.owner, c.self), c.allowed);
    EXPECT_EQ(notTheDaemonText("/tmp/x.sock"),
              "the socket at /tmp/x.sock does not belong to the Tailscale daemon");
    // A socket of this user's own is let through.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_FALSE(vetDaemonPeer(pair[0], "/tmp/x.sock"));
    close(pair[0]);
    close(pair[1]);
}

TEST(TailscaleLive, ARefusedPeerIsRefusedBeforeAnythingIsSent) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    http::Client client(std::chrono::seconds(5));
    http::Request req;
    req.url = "http://local-tailscaled.sock/localapi/v0/status";
    req.unixSocket = daemon.path();
    req.vetSocket = [](int) { return std::optional<Error>(Error{"not the daemon"}); };
    auto resp = client.send(req, 1 << 20);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.errorText(), "not the daemon");
    EXPECT_EQ(daemon.statusReads(), 0);
}

TEST(TailscaleLive, ALineOverTheLimitEndsTheStream) {
    testing::TempDir dir;
    testing::fakeDaemon daemon(dir.file("tailscaled.sock"));
    daemon.addBus({.writes = {"{\"a\":1}\n", std::string(64, 'x'), std::string(64, 'x') + "\n"}});
    http::Client client(std::chrono::seconds(5));
    http::Request req;
    req.url = "http://local-tailscaled.sock/localapi/v0/watch-ipn-bus";
    req.unixSocket = daemon.path();
    std::vector<std::string> lines;
    http::LineStream stream{.line =
                                [&](std::string_view l) {
                                    lines.emplace_back(l);
                                    return true;
                                },
                            .lineLimit = 100};
    req.stream = &stream;
    auto resp = client.send(req, 1 << 16);
    EXPECT_FALSE(resp);
    EXPECT_EQ(lines, std::vector<std::string>{"{\"a\":1}"});
}

}  // namespace
}  // namespace meshdeck
