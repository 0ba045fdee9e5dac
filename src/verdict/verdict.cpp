/*
 * Builds gauge families and the verdict of a card, whose label, reason and detail are derived here
 * from the same tone, word and error. Fields cardVerdict is not given, such as service, period and
 * fetchedAt, keep their defaults.
 */
#include "verdict/verdict.h"

#include <algorithm>

#include "platform/text.h"

namespace meshdeck {

gaugeFamily stateSet(std::string name, std::string help, const std::string& label,
                     const std::vector<std::string>& values, std::string_view current) {
    // The last value is left out of the search, so values must not be empty. With {"up", "down",
    // "other"}, an unlisted "lost" gives 0, 0, 1.
    const bool known = std::find(values.begin(), values.end() - 1, current) != values.end() - 1;
    gaugeFamily f{std::move(name), std::move(help), {}};
    for (const std::string& v : values)
        f.samples.push_back(
            {{{label, v}}, (known ? v == current : v == values.back()) ? 1.0 : 0.0});
    return f;
}

verdict cardVerdict(healthTone tone, std::string word, std::string summary, std::string sub,
                    const std::string& err, const std::string& keyringNote) {
    verdict v;
    v.tone = tone;
    v.word = std::move(word);
    // Reads v.word because word has already been moved from.
    v.label = withHealthMark(v.tone, v.word);
    v.summary = std::move(summary);
    v.sub = std::move(sub);
    v.err = err;
    v.reason = err.empty() ? v.summary : err;
    v.detail = err.empty() ? v.sub : clipError(err);
    if (!keyringNote.empty()) v.detail += " · " + keyringNote;
    return v;
}

healthTone historyTone(const verdict& v) {
    return v.notConfigured ? toneNeutral : v.tone;
}

gaugeFamily single(std::string name, std::string help, double value) {
    return {std::move(name), std::move(help), {{{}, value}}};
}

}  // namespace meshdeck
