/*
 * Words, ranks and sorts things that expire. Nearly everything rests on the time left,
 * elapsed(now, at), where zero or less means expired, so an item is expired at the very instant of
 * its date. comingUp narrows a list to the nearest items and dueSoon takes the first of them; the
 * text, tone, stage and notice functions then work on single items. `now` is passed in throughout,
 * so one value keeps a card's texts and tones in agreement.
 */
#include "verdict/expiry.h"

#include <algorithm>

#include "verdict/alerts.h"

namespace meshdeck {

using namespace std::chrono;

std::string_view expiryKindText(expiryKind kind) {
    switch (kind) {
        case expiryKind::nodeKey:
            return "node key";
        case expiryKind::peerKey:
            return "peer key";
        case expiryKind::certificate:
            return "certificate";
        case expiryKind::domain:
            return "domain";
        case expiryKind::token:
            return "API token";
    }
    return "";
}

// These words form part of expiryIdentity, so changing one changes the identity of its items.
std::string_view expiryKindLabel(expiryKind kind) {
    switch (kind) {
        case expiryKind::nodeKey:
            return "node_key";
        case expiryKind::peerKey:
            return "peer_key";
        case expiryKind::certificate:
            return "certificate";
        case expiryKind::domain:
            return "domain";
        case expiryKind::token:
            return "token";
    }
    return "";
}

// Rounds down to whole units: 47 h left reads "in 1 d" and 90 min reads "in 1 h". Under a minute
// still reads "in 1 min", never 0.
std::string timeLeftText(const Time& at, const Time& now) {
    const auto left = elapsed(now, at);
    if (left <= nanoseconds::zero()) return "expired";
    if (left >= hours(24)) return "in " + std::to_string(duration_cast<hours>(left).count() / 24) + " d";
    if (left >= hours(1)) return "in " + std::to_string(duration_cast<hours>(left).count()) + " h";
    return "in " + std::to_string(std::max<std::int64_t>(duration_cast<minutes>(left).count(), 1)) +
           " min";
}

std::string expiresText(const Time& at, const Time& now) {
    const std::string left = timeLeftText(at, now);
    // Compares with the exact word timeLeftText returns, so the two must change together.
    return left == "expired" ? left : "expires " + left;
}

std::int64_t daysLeft(const Time& at, const Time& now) {
    // Floor rather than a cast, which would round toward zero: 1 h left gives 0, but 1 h past
    // gives -1, so an expired item never shows as 0 days.
    return floor<days>(elapsed(now, at)).count();
}

healthTone expiryTone(const Time& at, const Time& now) {
    if (elapsed(now, at) <= nanoseconds::zero()) return toneBad;
    return dueWithin(at, now, kExpiryWarning) ? toneWarn : toneOK;
}

bool dueWithin(const Time& at, const Time& now, hours horizon) {
    // The horizon itself is included, and so is a date already past, since its time left is
    // negative. That is what keeps expired items in the lists below.
    return elapsed(now, at) <= horizon;
}

std::optional<expiryItem> dueSoon(const std::vector<expiryItem>& items, const Time& now) {
    // The nearest date is enough to check: if it lies beyond the warning time, so do the later
    // ones.
    auto soon = comingUp(items, now, 1);
    if (soon.empty() || !dueWithin(soon.front().at, now, kExpiryWarning)) return std::nullopt;
    return soon.front();
}

void addExpiry(healthTone& tone, std::string& word, const expiryItem& due, const Time& now) {
    const healthTone own = expiryTone(due.at, now);
    // Only a worse tone takes over. On a tie the card keeps its own word, so a card that is
    // already bad doesn't turn into "Expired".
    if (toneRank(own) <= toneRank(tone)) return;
    tone = own;
    word = own == toneBad ? "Expired" : "Expiring";
}

std::string expiryName(const expiryItem& item) {
    // A nodeKey item named laptop gives "laptop node key"; a domain reads as its "registration",
    // and without a name the kind stands alone.
    std::string what = item.kind == expiryKind::domain ? "registration"
                                                       : std::string(expiryKindText(item.kind));
    return item.name.empty() ? what : item.name + " " + what;
}

std::string cardExpiryText(const expiryItem& item, const Time& now) {
    return expiryName(item) + " " + timeLeftText(item.at, now);
}

// The stage only climbs as the date nears: 25 h left is 2, exactly 24 h is 3, and expired is 4.
// Zero means beyond kExpiryHorizon.
int expiryStage(const Time& at, const Time& now) {
    const auto left = elapsed(now, at);
    if (left <= nanoseconds::zero()) return 4;
    if (left <= hours(24)) return 3;
    if (left <= hours(7 * 24)) return 2;
    return left <= kExpiryHorizon ? 1 : 0;
}

notice expiryNotice(const expiryItem& item, const Time& now) {
    const auto left = elapsed(now, item.at);
    // Adds the plural "s" except for one: 60 h left gives "2 days" and 90 min gives "1 hour".
    auto count = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    std::string when;
    if (left <= nanoseconds::zero())
        when = "Expired";
    else if (left >= hours(24))
        when = "Expires in " + count(duration_cast<hours>(left).count() / 24, "day");
    else if (left >= hours(1))
        when = "Expires in " + count(duration_cast<hours>(left).count(), "hour");
    else
        when = "Expires in " +
               count(std::max<std::int64_t>(duration_cast<minutes>(left).count(), 1), "minute");
    // Put into the zone before formatting, so the cut digits are that zone's clock. In
    // YYYY-MM-DDTHH:MM:SS the first 10 characters are the date and the 5 from index 11 the hour
    // and minute.
    const std::string stamp = formatRFC3339(inZone(item.at, shanghai()));
    return {when + ": " + expiryName(item), stamp.substr(0, 10) + " " + stamp.substr(11, 5),
            left <= nanoseconds::zero()};
}

void sortByDate(std::vector<expiryItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const expiryItem& a, const expiryItem& b) {
        // Negative when a is due before b, so the earliest date, expired ones included, comes
        // first; equal dates keep their order.
        return elapsed(b.at, a.at) < nanoseconds::zero();
    });
}

// Needs a list already in date order, as the search stops at the first item beyond the horizon.
// The span points into `sorted`, so that vector must outlive it and stay unchanged.
std::span<const expiryItem> duePrefix(const std::vector<expiryItem>& sorted, const Time& now,
                                      hours horizon) {
    auto beyond = std::find_if(sorted.begin(), sorted.end(),
                               [&](const expiryItem& i) { return !dueWithin(i.at, now, horizon); });
    return {sorted.begin(), beyond};
}

std::vector<expiryItem> comingUp(std::vector<expiryItem> items, const Time& now,
                                 std::size_t limit) {
    // Sorting has to come before the cut, or the limit could drop a nearer date. The list is taken
    // by value, so the caller's order is untouched.
    std::erase_if(items, [&](const expiryItem& i) { return !dueWithin(i.at, now, kExpiryHorizon); });
    sortByDate(items);
    if (items.size() > limit) items.resize(limit);
    return items;
}

// The date is left out, so an item renewed to a later date keeps its identity.
std::string expiryIdentity(const expiryItem& item) {
    return std::string(lowerServiceName(item.service)) + "|" +
           std::string(expiryKindLabel(item.kind)) + "|" + item.name;
}

std::string comingUpLine(const expiryItem& item, const Time& now) {
    std::string line(expiryKindText(item.kind));
    // Without a name its separator goes as well, giving "certificate · in 12 d".
    if (!item.name.empty()) line += " · " + item.name;
    return line + " · " + timeLeftText(item.at, now);
}

}  // namespace meshdeck
