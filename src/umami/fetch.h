#pragma once

#include <chrono>
#include <string_view>

#include "platform/http.h"
#include "umami/config.h"
#include "umami/snapshot.h"

namespace meshdeck {

inline constexpr std::string_view kUmamiNotConfiguredText =
    "未配置 Umami 账号 / Umami account not configured";
inline constexpr std::chrono::seconds kUmamiRequestLimit{20};

class umamiSitesState;

// Reads one website's figures from the analytics server, or several websites' when the
// setting names several (with `sites`, kept from one poll to the next); never fails.
umamiSnapshot fetchUmami(const credentialChain& credentials, umamiSitesState* sites = nullptr);
// The same with another per-request time limit, for tests.
umamiSnapshot fetchUmamiWithLimit(const credentialChain& credentials,
                                  std::chrono::milliseconds requestLimit,
                                  umamiSitesState* sites = nullptr);
// One pass over the API: the snapshot, and the kind of the error its Err holds.
struct umamiPass {
    umamiSnapshot snapshot;
    ErrorKind errKind = ErrorKind::other;
};
// Fills `snap` with the website, the three periods and, past the statistics gate, the
// active visitors and the top lists.
umamiPass fetchUmamiWithToken(const http::Client& client, const umamiAPI& api,
                              const umamiConfig& cfg, umamiSnapshot snap);

}  // namespace meshdeck
