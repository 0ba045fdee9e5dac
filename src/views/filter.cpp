#include "views/filter.h"

#include <unordered_map>
#include <utility>

#include "platform/text.h"
#include "views/pieces.h"

namespace meshdeck {

std::shared_ptr<const std::vector<int>> ListFilter::rows(
    std::shared_ptr<const void> source, int count, const std::function<std::string(int)>& haystack,
    const std::function<const void*(int)>& shows) {
    if (text.empty()) {  // what was folded for the last text is not kept for the next
        source_.reset();
        texts_ = {};
        folded_ = {};
        shows_ = {};
        shown_.reset();
        return nullptr;
    }
    if (source != source_ || folded_.size() != static_cast<std::size_t>(count)) {
        // The last source lives until its rows are compared: what they show cannot have
        // been freed and its place taken by something else.
        const auto last = std::exchange(source_, std::move(source));
        refold(static_cast<std::size_t>(count), haystack, shows);
        shown_.reset();
    }
    if (!shown_ || matchedFor_ != text) {
        const std::string needle = foldCase(trimSpace(text));
        auto shown = std::make_shared<std::vector<int>>();
        for (std::size_t i = 0; i < folded_.size(); ++i)
            if (folded_[i].find(needle) != std::string::npos) shown->push_back(static_cast<int>(i));
        shown_ = std::move(shown);
        matchedFor_ = text;
    }
    return shown_;
}

bool ListFilter::keepInPlace(const std::function<std::string(int)>& haystack,
                             const std::function<const void*(int)>& shows) {
    // A poll mostly changes some rows' peers (traffic, a handshake) and moves none: each row
    // keeps its text and fold where they are when it shows what it showed, or when its text
    // is the one in its place. A row whose text changed too (a rename, or rows that moved)
    // leaves the rest to the general way; the rows kept so far are right as they are.
    for (std::size_t i = 0; i < shows_.size(); ++i) {
        const void* what = shows(static_cast<int>(i));
        if (what && what == shows_[i]) continue;
        if (haystack(static_cast<int>(i)) != texts_[i]) return false;
        shows_[i] = what;
    }
    return true;
}

void ListFilter::refold(std::size_t count, const std::function<std::string(int)>& haystack,
                        const std::function<const void*(int)>& shows) {
    if (shows && count == shows_.size() && keepInPlace(haystack, shows)) return;
    // A new reading mostly repeats the last one's rows, mostly in the same places. A row
    // showing what a row showed last time (a peer no poll has changed) takes that row's
    // text and fold as they are; a row whose text is the one in its place last time, or
    // anywhere last time, takes what was folded for it; only the others are folded again.
    std::vector<std::string> texts(count), folded(count);
    std::vector<const void*> what(count);
    std::vector<bool> taken(texts_.size()), done(count);
    if (shows) {
        // Rows keep their order: looked for after the last one found (or one further, past
        // a row that went), then in their own place. One not found is compared by its text.
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            what[i] = shows(static_cast<int>(i));
            if (!what[i]) continue;
            for (std::size_t was : {next, next + 1, i}) {
                if (was >= shows_.size() || shows_[was] != what[i] || taken[was]) continue;
                taken[was] = done[i] = true;
                texts[i] = std::move(texts_[was]);
                folded[i] = std::move(folded_[was]);
                next = was + 1;
                break;
            }
        }
    }
    std::unordered_map<std::string_view, std::size_t> before;  // made at the first moved text
    for (std::size_t i = 0; i < count; ++i) {
        if (done[i]) continue;
        std::string t = haystack(static_cast<int>(i));
        std::size_t was = texts_.size();
        if (i < texts_.size() && !taken[i] && texts_[i] == t) {
            was = i;
        } else {
            if (before.empty())  // of the texts still there
                for (std::size_t j = 0; j < texts_.size(); ++j)
                    if (!taken[j]) before.emplace(texts_[j], j);
            if (auto at = before.find(t); at != before.end() && !taken[at->second])
                was = at->second;
        }
        if (was < texts_.size()) {
            taken[was] = true;
            folded[i] = std::move(folded_[was]);
        } else {
            folded[i] = foldCase(t);
        }
        texts[i] = std::move(t);
    }
    texts_ = std::move(texts);
    folded_ = std::move(folded);
    shows_ = std::move(what);
}

bool ListFilter::field(ui::Ctx& c) {
    ui::Ref self;
    c.key("filter");  // the count before it comes and goes: its identity must not move
    const bool changed =
        c.textField(text, "Filter", ui::styled(c.theme().body, {.width = 180}), &self);
    if (wantFocus_) c.focus(self);
    wantFocus_ = false;
    return changed;
}

void ListFilter::noMatchBlock(ui::Ctx& c, const ui::Theme& t, const std::vector<int>* shown,
                              std::size_t total, std::string_view rows) const {
    if (!shown || !shown->empty() || total == 0) return;
    emptyState(c, t, "No " + std::string(rows) + " match '" + std::string(trimSpace(text)) + "'",
               "Escape clears the filter");
}

std::string ListFilter::countText(std::size_t shown, std::size_t total) const {
    if (!active()) return {};
    return std::to_string(shown) + " of " + std::to_string(total);
}

}  // namespace meshdeck
