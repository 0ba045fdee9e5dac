#include "views/filter.h"

#include "platform/text.h"

namespace meshdeck {

std::shared_ptr<const std::vector<int>> ListFilter::rows(
    std::shared_ptr<const void> source, int count,
    const std::function<std::string(int)>& haystack) {
    if (text.empty()) {  // what was folded for the last text is not kept for the next
        source_.reset();
        folded_ = {};
        foldedBefore_ = {};
        shown_.reset();
        return nullptr;
    }
    if (source != source_ || folded_.size() != static_cast<std::size_t>(count)) {
        // A new reading mostly repeats the last one's texts: only the rows whose texts
        // changed are folded again.
        source_ = std::move(source);
        folded_.clear();
        folded_.reserve(static_cast<std::size_t>(count));
        std::unordered_map<std::string, std::string> now;
        now.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            std::string text = haystack(i);
            auto was = foldedBefore_.find(text);
            folded_.push_back(was != foldedBefore_.end() ? was->second : foldCase(text));
            now.emplace(std::move(text), folded_.back());
        }
        foldedBefore_ = std::move(now);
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
