#include "shell/expiry_notices.h"

#include "config/state.h"

namespace meshdeck {

namespace {

constexpr std::size_t kMaxFile = 4 * 1024 * 1024;
// An item this long past its date is forgotten: it will not come back with that date.
constexpr std::chrono::hours kForgetAfter{60 * 24};

// A name from a server as one field of a line: no tab, no line break.
std::string field(std::string_view s) {
    std::string out(s.substr(0, 256));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

// The date's Unix seconds, the key's last field.
std::int64_t dateOf(std::string_view key) {
    const auto bar = key.rfind('|');
    try {
        return bar == key.npos ? 0 : std::stoll(std::string(key.substr(bar + 1)));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

std::string expiryKey(const expiryItem& item) {
    expiryItem kept = item;
    kept.name = field(item.name);
    return expiryIdentity(kept) + "|" + std::to_string(unixMillis(item.at) / 1000);
}

std::optional<std::string> expiryNotices::load() {
    told_.clear();
    unreadable_.reset();
    if (path_.empty()) return std::nullopt;
    auto lines = loadStateFile(path_, kMaxFile, [](std::string_view line) {
        const auto tab = line.find('\t');
        if (tab == line.npos || tab + 2 != line.size() || line[tab + 1] < '1' || line[tab + 1] > '4')
            return std::optional<std::pair<std::string, int>>();
        return std::optional(std::pair(std::string(line.substr(0, tab)), line[tab + 1] - '0'));
    });
    if (!lines) return unreadable_ = lines.error().text;
    for (auto& [key, step] : *lines) told_[std::move(key)] = step;
    return std::nullopt;
}

std::vector<std::pair<expiryItem, notice>> expiryNotices::due(const std::vector<expiryItem>& items,
                                                              const Time& now) {
    std::vector<std::pair<expiryItem, notice>> out;
    for (const expiryItem& item : items) {
        const int stage = expiryStage(item.at, now);
        if (stage == 0) continue;
        int& told = told_[expiryKey(item)];
        if (told >= stage) continue;
        told = stage;
        out.emplace_back(item, expiryNotice(item, now));
    }
    if (!out.empty()) save(now);
    return out;
}

void expiryNotices::save(const Time& now) {
    // What did not load may still hold what was told: it is not written over.
    if (path_.empty() || !writer_ || unreadable_) return;
    const std::int64_t forget = unixMillis(addDuration(now, -kForgetAfter)) / 1000;
    std::string out = "# expiry notices told: service|kind|name|date, a tab, the step\n";
    for (auto it = told_.begin(); it != told_.end();) {
        if (dateOf(it->first) < forget) {
            it = told_.erase(it);
            continue;
        }
        if (it->second > 0) out += it->first + "\t" + std::to_string(it->second) + "\n";
        ++it;
    }
    if (out.size() <= kMaxFile) writer_->write(path_, std::move(out));
}

}  // namespace meshdeck
