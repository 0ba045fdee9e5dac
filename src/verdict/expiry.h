#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "verdict/service.h"
#include "verdict/tone.h"

namespace meshdeck {

// What can expire: a node's key (this node's, or a watched peer's), a zone's edge
// certificate, a registered domain, the API token.
enum class expiryKind { nodeKey, peerKey, certificate, domain, token };

// "node key", "peer key", "certificate", "domain", "API token": as the overview names it.
std::string_view expiryKindText(expiryKind kind);
// "node_key", "peer_key", "certificate", "domain", "token": as the metrics label it.
std::string_view expiryKindLabel(expiryKind kind);

// One dated thing the operator owns: the node, zone or domain it belongs to (empty for the
// token) and when it expires.
struct expiryItem {
    Service service = Service::tailscale;
    expiryKind kind = expiryKind::nodeKey;
    std::string name;
    Time at;
    bool operator==(const expiryItem&) const = default;
};

// Within this an item is shown in the warning colour and turns its card to attention.
inline constexpr std::chrono::hours kExpiryWarning{14 * 24};
// Within this it is listed under "Coming up".
inline constexpr std::chrono::hours kExpiryHorizon{30 * 24};

// "in 5 d" (whole days, rounded down), "in 7 h" under a day, "in 40 min" under an hour,
// "expired" once passed.
std::string timeLeftText(const Time& at, const Time& now);
// "expires in 5 d", or "expired" once passed: what a screen says after the thing's name.
std::string expiresText(const Time& at, const Time& now);
// Whole days left, rounded down: negative once passed.
std::int64_t daysLeft(const Time& at, const Time& now);
// Failed once passed, attention within 14 days, healthy before.
healthTone expiryTone(const Time& at, const Time& now);
// Whether it is within `horizon` of `now` (passed included).
bool dueWithin(const Time& at, const Time& now, std::chrono::hours horizon);

// The soonest of `items` within 14 days (passed included), which turns a card to attention
// (failed once passed).
std::optional<expiryItem> dueSoon(const std::vector<expiryItem>& items, const Time& now);
// A card's tone and word with `due` (its soonest item within 14 days) on top: attention,
// or failed once passed. Where that is what made the tone worse, the word says why
// ("Expiring", "Expired"); a card its own rules already judge as bad keeps its word.
void addExpiry(healthTone& tone, std::string& word, const expiryItem& due, const Time& now);
// A card's sub-line for it: "example.org certificate in 5 d", "example.org registration
// expired", "API token in 10 d".
std::string cardExpiryText(const expiryItem& item, const Time& now);

// What it is, as a notification names it: "example.org certificate", "desk node key",
// "API token", "example.org registration".
std::string expiryName(const expiryItem& item);
// How far along its way an item is, for telling it once at each step: 0 more than 30 days
// off, 1 within 30 days, 2 within 7, 3 within 1, 4 expired.
int expiryStage(const Time& at, const Time& now);
// Its notification: "Expires in 5 days: example.org certificate" (hours or minutes under a
// day), "Expired: example.org certificate" (critical), over the date and time in the
// display zone, "2026-03-06 11:00".
struct notice;
notice expiryNotice(const expiryItem& item, const Time& now);

// Nearest first, as a verdict keeps its items.
void sortByDate(std::vector<expiryItem>& items);
// The items of `sorted` (nearest first) due within `horizon`: a prefix of it.
std::span<const expiryItem> duePrefix(const std::vector<expiryItem>& sorted, const Time& now,
                                      std::chrono::hours horizon = kExpiryHorizon);

// The items due within 30 days, nearest first, at most `limit` of them.
std::vector<expiryItem> comingUp(std::vector<expiryItem> items, const Time& now,
                                 std::size_t limit = 5);
// "node key · desk · in 5 d", "API token · in 10 d".
std::string comingUpLine(const expiryItem& item, const Time& now);

// An item's identity without its date: "cloudflare|certificate|example.org". It stays
// when the item is renewed.
std::string expiryIdentity(const expiryItem& item);

// A date read now and then rather than at every poll (a zone's certificates), as it is
// kept between runs: what it belongs to (a zone's id) and is shown as (its name), the date
// read (zero: none was found), when it was last read and when it is to be read again.
struct keptExpiry {
    std::string key, name;
    Time at, readAt, dueAt;
    bool operator==(const keptExpiry&) const = default;
};

// What a zone's read of its records that route to tunnels found, as it is kept between runs:
// the zone's id and name, when it was read and is to be read again, and each record as read.
struct keptRecord {
    std::string id, name, type, content;
    bool proxied = false;
    bool operator==(const keptRecord&) const = default;
};
struct keptZoneRecords {
    std::string zone, name;
    Time readAt, dueAt;
    std::vector<keptRecord> records;
    bool operator==(const keptZoneRecords&) const = default;
};

// Where such reads outlive the program (the window's history file), so that a restart
// resumes instead of reading everything again. Any thread.
class expiryKeeper {
  public:
    virtual ~expiryKeeper() = default;
    // What was kept of `kind`; none while the keeper is not ready yet (ask again later).
    virtual std::optional<std::vector<keptExpiry>> kept(expiryKind kind) = 0;
    // Keeps a read, replacing what was kept under its key; forgets keys no longer wanted.
    virtual void keep(expiryKind kind, keptExpiry read) = 0;
    virtual void forget(expiryKind kind, std::vector<std::string> keys) = 0;
    // The same for the zones' tunnel records, by zone id (a keeper that keeps none: nothing
    // was kept, and nothing is).
    virtual std::optional<std::vector<keptZoneRecords>> keptRecords() {
        return std::vector<keptZoneRecords>{};
    }
    virtual void keepRecords(keptZoneRecords) {}
    virtual void forgetRecords(std::vector<std::string>) {}
};

}  // namespace meshdeck
