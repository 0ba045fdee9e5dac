#include "views/alerts.h"

namespace meshdeck {

std::optional<notice> noticeFor(std::string_view service,
                                const std::optional<serviceStatus>& before,
                                const serviceStatus& after) {
    if (!before) return std::nullopt;
    bool toneChanged = before->tone != after.tone;
    bool staleChanged = before->staleLine.empty() != after.staleLine.empty();
    if (!toneChanged && !staleChanged) return std::nullopt;
    std::string body = !after.staleLine.empty() && !toneChanged ? after.staleLine : after.summary;
    return notice{std::string(service) + ": " + after.label, std::move(body),
                  after.tone == toneBad};
}

}  // namespace meshdeck
