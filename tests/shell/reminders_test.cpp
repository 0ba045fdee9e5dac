// Reminders while a card stays failed, and muting notifications from the overview's
// "Settings…", through the app record with the clock seam.
#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/screen_fixture.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::Tree;

class Reminders : public testing::ScreenTest {
  protected:
    void SetUp() override {
        a.cards().tell({.notify = [this](Service s, const notice& n) { told.push_back({s, n}); },
                        .showMuted = [this](const std::string& line) { mutedLine = line; }});
    }
    // A Cloudflare reading at the clock's time, and the card watch's look at it.
    void store(bool failed) {
        cfSnapshot s;
        s.FetchedAt = clock;
        if (failed) s.Err = "Cloudflare API: connection refused";
        s.Accounts = {{"a1", "Ops", "standard"}};
        a.services().cloudflare.set(s);
        a.cards().review(nullptr);
    }
    void at(const char* localTime) {  // "14:03" in the display zone, on 2026-12-17
        clock = *parseRFC3339(std::string("2026-12-17T") + localTime + ":00+08:00");
    }
    std::vector<std::string> bodies() {
        std::vector<std::string> out;
        for (const auto& [s, n] : told) out.push_back(n.body);
        return out;
    }
    void choose(const std::string& item) {
        Tree t = show(Screen::overview);
        click(t.at(t.find("Settings…")));
        ASSERT_TRUE(frame.menu());
        const auto& items = frame.menu()->items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].label == item) return frame.click(frame.menu()->itemId(i));
        FAIL() << "no " << item;
    }

    Time clock;
    ScopedNow fixed{[this] { return clock; }};
    std::vector<std::pair<Service, notice>> told;
    std::string mutedLine;
};

TEST_F(Reminders, AFailedCardIsToldAgainEveryHalfHourUntilItRecovers) {
    at("14:00");
    store(false);
    at("14:03");
    store(true);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second.summary, "Cloudflare: × Error");
    for (const char* when : {"14:18", "14:33", "14:48", "15:03", "15:18", "15:33"}) {
        at(when);
        store(true);
    }
    EXPECT_EQ(bodies(), (std::vector<std::string>{"Cloudflare API: connection refused",
                                                  "still failing · since 14:03 (30 min)",
                                                  "still failing · since 14:03 (1 h)",
                                                  "still failing · since 14:03 (1 h 30 min)"}));
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, Service::cloudflare);  // the card's own channel: replaced
        EXPECT_EQ(told[i].second.summary, "Cloudflare: × Error");
        EXPECT_TRUE(told[i].second.critical);
    }
    at("15:40");
    store(false);  // back: told once, and no reminder after
    at("16:30");
    store(false);
    EXPECT_EQ(told.size(), 5u);
    EXPECT_EQ(told.back().second.summary, "Cloudflare: ✓ OK");
}

// While muted nothing is told, reminders included; the overview says until when; the mute
// survives a restart; when it runs out (or is resumed) a card that is not healthy tells its
// present state once.
TEST_F(Reminders, MutingFromTheSettingsMenu) {
    testing::TempDir state;
    ASSERT_EQ(a.cards().loadMute(state.file("muted-until")), std::nullopt);
    at("14:00");
    store(false);
    at("14:04");
    choose("Mute notifications for 1 hour");
    EXPECT_EQ(mutedLine, "notifications muted until 15:04");
    EXPECT_TRUE(show(Screen::overview).has("Asia/Shanghai · auto-refresh · notifications muted until 15:04"));
    a.cards().flushFiles();
    EXPECT_EQ(testing::readFile(state.file("muted-until")), "2026-12-17T15:04:00+08:00\n");
    for (const char* when : {"14:05", "14:40", "15:00"}) {
        at(when);
        store(true);
    }
    EXPECT_TRUE(told.empty());
    {  // a restart within the hour is still muted
        testing::testApp again;
        ASSERT_EQ(again.cards().loadMute(state.file("muted-until")), std::nullopt);
        EXPECT_EQ(again.cards().mutedUntil(), *parseRFC3339("2026-12-17T15:04:00+08:00"));
    }
    at("15:05");
    store(true);  // the mute has run out: the failed card tells where it stands
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second.summary, "Cloudflare: × Error");
    EXPECT_EQ(mutedLine, "");
    a.cards().flushFiles();
    EXPECT_FALSE(std::filesystem::exists(state.file("muted-until")));

    at("15:10");
    choose("Mute until 09:00 tomorrow");
    EXPECT_EQ(a.cards().mutedUntil(), *parseRFC3339("2026-12-18T09:00:00+08:00"));
    at("15:40");
    store(true);  // a reminder's time: muted
    EXPECT_EQ(told.size(), 1u);
    choose("Resume notifications");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].second.summary, "Cloudflare: × Error");
    EXPECT_FALSE(show(Screen::overview).has("Asia/Shanghai · auto-refresh · notifications muted until 09:00"));
}

}  // namespace
}  // namespace meshdeck
