#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace meshdeck {

// A list of texts that many records have alike (the name servers of an account's zones
// are mostly one pair), held once and shared by every record that has it. It reads as a
// const vector; an empty list holds nothing.
class sharedTexts {
  public:
    using list = std::vector<std::string>;

    sharedTexts() = default;
    sharedTexts(list texts)
        : texts_(texts.empty() ? nullptr : std::make_shared<const list>(std::move(texts))) {}
    sharedTexts(std::initializer_list<std::string> texts) : sharedTexts(list(texts)) {}

    const list& get() const {
        static const list none;
        return texts_ ? *texts_ : none;
    }
    operator const list&() const { return get(); }
    list::const_iterator begin() const { return get().begin(); }
    list::const_iterator end() const { return get().end(); }
    bool empty() const { return get().empty(); }
    std::size_t size() const { return get().size(); }
    const std::string& operator[](std::size_t i) const { return get()[i]; }
    friend bool operator==(const sharedTexts& a, const list& b) { return a.get() == b; }

  private:
    std::shared_ptr<const list> texts_;
};

// The lists one reading has met so far, so that equal lists are held once.
class sharedTextsPool {
  public:
    sharedTexts intern(sharedTexts::list texts) {
        auto it = seen_.find(texts);
        if (it == seen_.end()) {
            sharedTexts shared(texts);
            it = seen_.emplace(std::move(texts), std::move(shared)).first;
        }
        return it->second;
    }

  private:
    std::map<sharedTexts::list, sharedTexts> seen_;
};

}  // namespace meshdeck
