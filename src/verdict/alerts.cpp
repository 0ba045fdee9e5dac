/*
 * Turns card states into the operator's notices, the overall tone and the text digest. cardStatus
 * and statusOf build a serviceStatus, and the other functions decide and word from it. Nothing is
 * remembered here: the caller keeps the previous status and the time a failure began, and passes
 * them in.
 */
#include "verdict/alerts.h"

#include "platform/text.h"
#include "verdict/freshness.h"
#include "verdict/verdict.h"

namespace meshdeck {

serviceStatus cardStatus(healthTone tone, std::string label, std::string summary,
                         const Time& fetchedAt, std::chrono::seconds period, const Time& now,
                         const Time& since, std::string cause) {
    // An empty line is the mark of a fresh reading: isDown, stateNotice and cardsDigest all test
    // it.
    std::string stale =
        isStale(fetchedAt, period, now, since) ? freshnessText(fetchedAt, period, now, since) : "";
    return serviceStatus{tone, std::move(label), std::move(summary), std::move(stale),
                         std::move(cause)};
}

serviceStatus statusOf(const verdict& v, const Time& now, const Time& since) {
    // A live verdict has no staleness line whatever its age, so only a bad tone can make its card
    // down.
    if (v.live) return serviceStatus{v.tone, v.label, v.summary, "", v.reason};
    return cardStatus(v.tone, v.label, v.summary, v.fetchedAt, v.period, now, since, v.reason);
}

bool isDown(const serviceStatus& card) {
    return card.tone == toneBad || !card.staleLine.empty();
}

namespace {

// Returns a reference into the card, which must outlive its use.
const std::string& causeOf(const serviceStatus& card) {
    return card.cause.empty() ? card.summary : card.cause;
}

}  // namespace

std::optional<notice> noticeFor(std::string_view name, const std::optional<serviceStatus>& before,
                                const serviceStatus& after) {
    if (!before) return std::nullopt;
    const bool was = isDown(*before), is = isDown(after);
    if (was && is) return std::nullopt;  // one episode, one notice
    // While the card stays up only a change of tone counts; a new label or summary alone gives no
    // notice.
    if (!was && !is && before->tone == after.tone) return std::nullopt;
    std::string body;
    if (is)  // what went wrong; a reading that is only late has its age to say
        body = after.tone == toneBad ? causeOf(after) : after.staleLine;
    else
        body = isIncident(after.tone) ? causeOf(after) : after.summary;
    // A recovery goes out with `is` false, so it is not critical even though it ends an episode.
    return notice{std::string(name) + ": " + after.label, std::move(body), is};
}

notice stateNotice(std::string_view name, const serviceStatus& card) {
    const std::string& body = isIncident(card.tone) ? causeOf(card) : card.summary;
    // Unlike noticeFor, which picks one of the two, this keeps the cause or summary and puts the
    // staleness line beneath it.
    return notice{std::string(name) + ": " + card.label,
                  card.staleLine.empty() ? body : body + "\n" + card.staleLine, isDown(card)};
}

notice reminderNotice(std::string_view name, const serviceStatus& card, const Time& since,
                      const Time& now) {
    // spanText is given milliseconds: a failure of 90 min passes 5,400,000.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed(since, now));
    return notice{
        std::string(name) + ": " + card.label,
        "still failing · since " + displayClock(since, false) + " (" + spanText(ms.count()) + ")",
        true};
}

std::string mutedLine(const Time& until) {
    return "notifications muted until " + displayClock(until, false);
}

healthTone worstTone(const cardStatuses& cards) {
    // An empty list gives neutral too.
    healthTone worst = toneNeutral;
    for (const auto& card : cards) worst = worseTone(worst, card.tone);
    return worst;
}

std::string cardsDigest(const cardStatuses& cards, const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const serviceStatus& card = cards[i];
        if (i > 0) out += '\n';
        // With fewer names than cards, the extra cards still get their line, with an empty name.
        const std::string name(i < names.size() ? names[i] : "");
        // A summary may carry a server's error text: each card's line stays short.
        out += clipChars(name + ": " + card.label + " — " + card.summary, kMaxDigestLine);
        // Added after the cut, so a long summary can't push the staleness line out.
        if (!card.staleLine.empty()) out += "\n" + card.staleLine;
    }
    return out;
}

}  // namespace meshdeck
