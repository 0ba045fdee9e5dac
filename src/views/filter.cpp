#include "views/filter.h"

#include <unordered_map>

#include "platform/text.h"

namespace meshdeck {

std::shared_ptr<const std::vector<int>> ListFilter::rows(
    std::shared_ptr<const void> source, int count,
    const std::function<std::string(int)>& haystack) {
    if (text.empty()) {  // what was folded for the last text is not kept for the next
        source_.reset();
        texts_ = {};
        folded_ = {};
        shown_.reset();
        return nullptr;
    }
    if (source != source_ || folded_.size() != static_cast<std::size_t>(count)) {
        source_ = std::move(source);
        refold(static_cast<std::size_t>(count), haystack);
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

void ListFilter::refold(std::size_t count, const std::function<std::string(int)>& haystack) {
    // A new reading mostly repeats the last one's texts, mostly in the same places: a row
    // whose text is the one in its place last time, or anywhere last time, takes what was
    // folded for it; only the others are folded again.
    std::vector<std::string> texts, folded;
    texts.reserve(count);
    folded.reserve(count);
    std::unordered_map<std::string_view, std::size_t> before;  // made at the first moved row
    std::vector<bool> taken(texts_.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string t = haystack(static_cast<int>(i));
        std::size_t was = texts_.size();
        if (i < texts_.size() && texts_[i] == t) {
            was = i;
        } else {
            if (before.empty())
                for (std::size_t j = 0; j < texts_.size(); ++j) before.emplace(texts_[j], j);
            if (auto at = before.find(t); at != before.end()) was = at->second;
        }
        if (was < texts_.size() && !taken[was]) {
            taken[was] = true;
            folded.push_back(std::move(folded_[was]));
        } else {
            folded.push_back(foldCase(t));
        }
        texts.push_back(std::move(t));
    }
    texts_ = std::move(texts);
    folded_ = std::move(folded);
}

bool ListFilter::field(ui::Ctx& c) {
    ui::Ref self;
    c.key("filter");  // the count before it comes and goes: its identity must not move
    const bool changed = c.textField(text, "Filter", {.width = 180, .fontSize = 13}, &self);
    if (wantFocus_) c.focus(self);
    wantFocus_ = false;
    return changed;
}

std::string ListFilter::countText(std::size_t shown, std::size_t total) const {
    if (!active()) return {};
    return std::to_string(shown) + " of " + std::to_string(total);
}

}  // namespace meshdeck
