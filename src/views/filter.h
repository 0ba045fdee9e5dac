#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.h"

namespace meshdeck {

// A detail screen's list filter: the text typed into its field and the rows it lets
// through. Kept per screen while the program runs.
class ListFilter {
  public:
    std::string text;

    bool active() const { return !text.empty(); }
    // Ctrl+F and "/": the field takes the focus at the next build.
    void requestFocus() { wantFocus_ = true; }

    // The rows of `source` (`count` of them) whose `haystack` holds the text, ignoring
    // case; all rows while no text is set (null). A row's haystack is folded when it first
    // appears (a new source folds only the texts the last one did not have), and the answer
    // kept until the source, the count or the text changes, so a frame with a filter on
    // costs what one without does. `shows(i)`, when given, is the unchanging thing row i
    // shows, kept alive by its source (a reading's peer, shared by the readings that did
    // not change it), or null: a row showing what a row of the last source showed takes
    // its text without asking `haystack`.
    std::shared_ptr<const std::vector<int>> rows(
        std::shared_ptr<const void> source, int count,
        const std::function<std::string(int)>& haystack,
        const std::function<const void*(int)>& shows = {});

    // The field in a list's heading row, placeholder "Filter"; true when the text changed.
    bool field(ui::Ctx& c);
    // "3 of 500" while a filter is set; empty otherwise.
    std::string countText(std::size_t shown, std::size_t total) const;
    // The block a list shows when the filter lets none of its rows through: "No peers match
    // 'xyz'" (`rows` names them) and how to clear it. Nothing while rows are shown (`shown`
    // is what `rows()` answered) or there are none to filter.
    void noMatchBlock(ui::Ctx& c, const ui::Theme& t, const std::vector<int>* shown,
                      std::size_t total, std::string_view rows) const;

  private:
    // Takes the rows of a new source, folding only the texts the last one did not have.
    void refold(std::size_t count, const std::function<std::string(int)>& haystack,
                const std::function<const void*(int)>& shows);
    // Takes them where they are when none moved; false at the first whose text changed.
    bool keepInPlace(const std::function<std::string(int)>& haystack,
                     const std::function<const void*(int)>& shows);

    bool wantFocus_ = false;
    std::shared_ptr<const void> source_;
    std::vector<std::string> texts_;   // per row of source_, as `haystack` gave them
    std::vector<std::string> folded_;  // the same, folded
    std::vector<const void*> shows_;   // the same, what each shows (`shows`); null: unknown
    std::string matchedFor_;           // the text `shown_` answers
    std::shared_ptr<const std::vector<int>> shown_;
};

}  // namespace meshdeck
