#include "tailscale/watch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/scratch.h"

namespace meshdeck {
namespace {

using testing::TempDir;

peerInfo peer(std::string name, bool online, std::string key = "") {
    peerInfo p;
    p.ID = "id-" + name;
    p.PublicKey = key.empty() ? "nodekey:" + name : key;
    p.Hostname = std::move(name);
    p.Online = online;
    p.IPv4 = "100.101.102.20";
    return p;
}

statusSnapshot reading(std::vector<peerInfo> peers, std::string err = "") {
    statusSnapshot s;
    s.BackendState = "Running";
    s.Peers = peerList(std::move(peers));
    s.Err = std::move(err);
    return s;
}

TEST(WatchEvents, OnlyWatchedPeersThatChangedBetweenReadingsListingPeers) {
    peerInfo gone = peer("build-box", false);
    gone.LastSeen = *parseRFC3339("2026-12-16T06:03:10Z");
    const std::vector<watchedPeer> watched{
        {"nodekey:build-box", "build-box"}, {"nodekey:nas", "nas"}, {"nodekey:old", "old"}};
    struct Case {
        const char* name;
        statusSnapshot before, after;
        std::vector<std::string> summaries, bodies;
    } cases[] = {
        {"offline, with when it was last seen in the display zone",
         reading({peer("build-box", true), peer("web", true)}),
         reading({gone, peer("web", false)}),
         {"build-box is offline"},
         {"100.101.102.20 · last seen 2026-12-16 14:03:10"}},
        {"back online",
         reading({gone}),
         reading({peer("build-box", true)}),
         {"build-box is back online"},
         {"100.101.102.20"}},
        {"left the tailnet, and a new peer says nothing",
         reading({peer("nas", true)}),
         reading({peer("old", true)}),
         {"nas left the tailnet"},
         {"100.101.102.20"}},
        {"a failed reading lists nobody: no one left",
         reading({peer("nas", true)}),
         reading({}, "failed to connect"),
         {},
         {}},
        {"nor does the reading after it", reading({}, "failed to connect"), reading({}), {}, {}},
        {"unchanged", reading({peer("nas", true)}), reading({peer("nas", true)}), {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> summaries, bodies;
        for (const auto& e : watchEvents(c.before, c.after, watched)) {
            summaries.push_back(e.summary);
            bodies.push_back(e.body);
        }
        EXPECT_EQ(summaries, c.summaries) << c.name;
        EXPECT_EQ(bodies, c.bodies) << c.name;
    }
    WatchList list;
    for (const char* name : {"build-box", "nas", "old"}) list.toggle(peer(name, true));
    EXPECT_EQ(watchedOffline(reading({gone, peer("nas", false), peer("web", false)}), list), 2);
    EXPECT_EQ(watchedLine(2), "watched: 2 offline");
    EXPECT_EQ(watchedLine(0), "");
}

TEST(WatchList, TheWatchedPeersAReadingNoLongerListsAreWorkedOutOncePerReading) {
    WatchList list;
    list.toggle(peer("nas", true));
    list.toggle(peer("old", true));
    auto first = std::make_shared<const statusSnapshot>(reading({peer("nas", true)}));
    const auto gone = list.goneFrom(first);
    ASSERT_EQ(gone->size(), 1u);
    EXPECT_EQ((*gone)[0].Hostname, "old");
    EXPECT_EQ(list.goneFrom(first), gone);  // the same reading: the same answer, kept
    list.toggle(peer("old", true));         // a change of the list: worked out again
    EXPECT_TRUE(list.goneFrom(first)->empty());
    EXPECT_EQ(gone->size(), 1u);  // while the rows worked out before still show theirs
    auto failed = std::make_shared<const statusSnapshot>(reading({}, "failed to connect"));
    list.toggle(peer("old", true));
    EXPECT_TRUE(list.goneFrom(failed)->empty());  // a failed reading lists nobody as gone
}

TEST(WatchList, KeptInAPrivateFileAcrossRestarts) {
    TempDir dir;
    const std::string path = dir.file("state/meshdeck/watched.tsv");
    stateWriter files;
    WatchList w(path, &files);
    EXPECT_FALSE(w.load());  // no file yet: nothing watched, no error
    peerInfo odd = peer("odd\tname\nhere", true, "nodekey:odd");
    peerInfo noKey = peer("plain", true);
    noKey.PublicKey.clear();  // known by its ID then
    EXPECT_FALSE(w.toggle(peer("build-box", true)));
    EXPECT_FALSE(w.toggle(odd));
    EXPECT_FALSE(w.toggle(noKey));
    files.flush();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.file("state/meshdeck").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    WatchList again(path);
    EXPECT_FALSE(again.load());
    ASSERT_EQ(again.peers().size(), 3u);
    EXPECT_EQ(again.peers()[1].name, "odd name here");  // one line per peer, whatever its name
    EXPECT_EQ(again.peers()[2].key, "id-plain");
    EXPECT_TRUE(again.contains(odd));
    // A peer gone from the tailnet stays watched until unwatched.
    WatchList writable(path, &files);
    writable.load();
    EXPECT_FALSE(writable.toggle(odd));
    files.flush();
    WatchList third(path);
    third.load();
    EXPECT_EQ(third.peers().size(), 2u);
    EXPECT_FALSE(third.contains(odd));
}

TEST(WatchList, BadFilesAndFailedWrites) {
    TempDir dir;
    // Lines without a key and a tab are skipped; a repeated key counts once.
    const std::string path =
        dir.write("watched.tsv", "# comment\n\ngarbage\n\tno key\nnodekey:a\ta\nnodekey:a\tb\n");
    WatchList w(path);
    EXPECT_FALSE(w.load());
    ASSERT_EQ(w.peers().size(), 1u);
    EXPECT_EQ(w.peers()[0].name, "a");

    // A folder in the file's place: an error, and nothing watched.
    std::filesystem::create_directories(dir.file("folder"));
    WatchList notAFile(dir.file("folder"));
    auto err = notAFile.load();
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("not a regular file"), std::string::npos) << *err;

    // No folder can be made where a file stands: the change holds in memory, the error is
    // told, and the file in the way is left as it was.
    dir.write("blocker", "mine");
    stateWriter files;
    WatchList blocked(dir.file("blocker/watched.tsv"), &files);
    std::string failed;
    EXPECT_FALSE(blocked.toggle(peer("nas", true), [&](const std::string& why) { failed = why; }));
    files.flush();
    EXPECT_NE(failed.find("blocker"), std::string::npos) << failed;
    EXPECT_TRUE(blocked.contains(peer("nas", true)));
    EXPECT_EQ(testing::readFile(dir.file("blocker")), "mine");
}

TEST(WatchList, WhatIsSavedReadsBackAndWhatDidNotLoadIsNeverWrittenOver) {
    TempDir dir;
    const std::string path = dir.file("watched.tsv");
    stateWriter files;
    // A daemon's 70,000-character name is kept cut; the file reads back.
    WatchList w(path, &files);
    EXPECT_FALSE(w.toggle(peer(std::string(70000, 'n'), true, "nodekey:long")));
    EXPECT_TRUE(w.toggle(peer("k", true, "nodekey:" + std::string(kMaxWatchKey, 'k'))));
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(w.toggle(peer("peer-" + std::to_string(i), true,
                                   "nodekey:" + std::string(64, 'a') + std::to_string(i))));
    files.flush();
    WatchList again(path);
    EXPECT_FALSE(again.load());
    EXPECT_EQ(again.peers().size(), 1001u);
    EXPECT_LE(again.peers().front().name.size(), kMaxWatchName);

    // A list that did not load is left as it is: the change holds for the session only.
    const std::string big = dir.write("big.tsv", std::string(kMaxWatchFile + 1, '#'));
    WatchList unread(big, &files);
    ASSERT_TRUE(unread.load());
    auto err = unread.toggle(peer("nas", true));
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("left as it is"), std::string::npos) << *err;
    EXPECT_TRUE(unread.contains(peer("nas", true)));
    files.flush();
    EXPECT_EQ(testing::readFile(big).size(), kMaxWatchFile + 1);
}

}  // namespace
}  // namespace meshdeck
