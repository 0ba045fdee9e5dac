#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/process.h"
#include "platform/result.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

inline constexpr std::string_view kMissingCLIText =
    "Tailscale CLI not found on PATH. Install Tailscale, then reopen this app.";
// The same for a report (the check's line), which has no app to reopen: the tool is
// looked for again at every fetch, on the PATH the check or the exporter was given.
inline constexpr std::string_view kMissingCLIReport =
    "Tailscale CLI not found on PATH (install Tailscale, or add its folder to the PATH this "
    "runs with)";

// The tool gets as long as an HTTP exchange, and no more output than the largest status
// document a tailnet could send; past either it is killed.
inline constexpr std::chrono::milliseconds kToolTimeLimit{20'000};
inline constexpr std::size_t kToolOutputLimit = 128u << 20;  // 50,000 peers take about 70 MiB
// What every run of the tool is given: `limit`, the output cap, and the environment
// without the program's credentials (the tool needs none of them).
process::Limits toolLimits(std::chrono::milliseconds limit = kToolTimeLimit);

// Runs `tailscale status --json` and folds every outcome into the snapshot.
statusSnapshot fetchStatus();
// The same after `last`, from which every peer whose text has not changed is taken instead
// of decoded again (a poll of a large tailnet, where few peers change between two).
statusSnapshot fetchStatusAfter(const statusSnapshot& last);
// The same with another time limit for the tool, for tests.
statusSnapshot fetchStatusWithin(std::chrono::milliseconds limit, const statusSnapshot& last = {});

// A reading that failed with `err`: the "FetchError" state.
statusSnapshot failedSnapshot(const Time& fetchedAt, std::string err);

// Decodes the status document; FetchedAt stays zero. On error the record is empty.
Result<statusSnapshot> parseStatusJSON(std::string_view bytes);
// The same over a document followed by `room` readable bytes in all: with the fast path's
// padding past its end, the fast path reads it where it is. `parser` keeps its buffers for
// the next document. The peers whose text `last` read already are taken from it.
Result<statusSnapshot> parseStatusDocument(std::string_view bytes, std::size_t room,
                                           simdjson::ondemand::parser& parser,
                                           const statusSnapshot& last = {});
// The same over a document the caller owns, which gets that padding first.
Result<statusSnapshot> parseStatusDocument(std::string& bytes, simdjson::ondemand::parser& parser,
                                           const statusSnapshot& last = {});
// A parser for this thread's documents, kept between them (a poller's thread keeps one for
// its polls instead of faulting its buffers in again every 5 seconds).
simdjson::ondemand::parser& statusParser();
// This thread's status parser made anew, its buffers given back (a stream reads the whole
// status once a connection: they are not kept).
void freeStatusParser();

// The first IPv4 (no colon, not empty) and the first IPv6 (with a colon) address.
std::pair<std::string, std::string> splitIPs(const std::vector<std::string>& ips);

// The host name, else the first label of the DNS name, else "(unknown)". "localhost" (in
// any letter case) counts as no host name.
std::string displayName(const std::string& hostName, const std::string& dnsName);

// Removes one trailing ".".
std::string trimDot(std::string_view s);

// Online peers first, then by lower-cased display name.
void sortPeers(peerList& peers);
// The same for peers in that order but for those at `moved` (gone online or offline):
// they are taken out and merged back where they now belong, the others kept in place.
void sortMovedPeers(peerList& peers, std::vector<std::size_t> moved);

// A peer's place in that order, compact: whether it is online and the first bytes of its
// lowered name. Kept beside a large list, by place, so that a sort of a few peers compares
// keys in one array instead of going to 10,000 peers scattered over the heap.
struct peerSortKey {
    bool online = false;
    std::uint8_t length = 0;  // of the lowered name, 255 at most
    std::array<char, 14> head{};  // zero-padded
};
peerSortKey sortKeyOf(const peerInfo& p);
// sortMovedPeers with the list's keys by place (those of `moved` already made anew): the
// peers and the keys moved alike; answers the new order (new place -> old place).
std::vector<std::uint32_t> sortMovedPeers(peerList& peers, std::vector<std::size_t> moved,
                                          std::vector<peerSortKey>& keys);

}  // namespace meshdeck
