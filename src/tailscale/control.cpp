#include "tailscale/control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/json.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tailscale/fetch.h"

namespace meshdeck {

namespace {

// The tool's lines, without the blanks around them.
std::vector<std::string_view> linesOf(std::string_view text) {
    auto lines = splitLines(text);
    for (auto& line : lines) line = trimSpace(line);
    return lines;
}

// The cells of a table row the tool's tabwriter pads with two blanks or more: a tailnet's
// name may hold one blank.
std::vector<std::string_view> cellsOf(std::string_view row) {
    std::vector<std::string_view> cells;
    std::size_t at = 0;
    while (at < row.size()) {
        // For "ab12  My Net  work*" the cells are "ab12", "My Net" and "work*": the single blank
        // inside "My Net" does not split it.
        auto gap = row.find("  ", at);
        cells.push_back(trimSpace(row.substr(at, gap == row.npos ? row.npos : gap - at)));
        if (gap == row.npos) break;
        at = row.find_first_not_of(' ', gap);
        if (at == row.npos) break;
    }
    return cells;
}

}  // namespace

// Reads two layouts: a table whose heading has three cells starting with "ID", or a plain list
// with one account name on each line. A trailing star marks the current account in both.
std::vector<tsProfile> parseProfiles(std::string_view listing) {
    std::vector<tsProfile> out;
    const auto lines = linesOf(listing);
    const bool table = !lines.empty() && cellsOf(lines.front()).size() == 3 &&
                       cellsOf(lines.front())[0] == "ID";
    for (std::size_t i = table ? 1 : 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        tsProfile p;
        std::string_view account;
        if (table) {
            const auto cells = cellsOf(lines[i]);
            // Columns cannot be told apart when one is empty, so such a row is skipped.
            if (cells.size() != 3) continue;
            p.ID = cells[0];
            p.Tailnet = cells[1];
            account = cells[2];
        } else {
            // The star is cut off before the test, so "work *" passes as a name, while a line like
            // "not logged in" empties the whole result, including names already read.
            account = lines[i];
            // A name holds no blank: a line that does is not the list this tool writes, and
            // nothing of it is read.
            if (trimSpace(account.substr(0, account.size() - (account.ends_with('*') ? 1 : 0)))
                    .find_first_of(" \t") != std::string_view::npos)
                return {};
        }
        if (account.ends_with('*')) {
            p.Current = true;
            account = trimSpace(account.substr(0, account.size() - 1));
        }
        p.Account = account;
        if (!table) p.ID = p.Account;  // the old tool switches by the account's name
        // A line holding just a star leaves an empty account here and is dropped.
        if (!p.ID.empty() && !p.Account.empty()) out.push_back(std::move(p));
    }
    return out;
}

std::string parseSuggestion(std::string_view out) {
    // Lines are trimmed before the comparison, so a bare "Suggested exit node:" loses its last
    // blank and does not match.
    constexpr std::string_view kSaid = "Suggested exit node: ";
    for (std::string_view line : linesOf(out))
        if (line.starts_with(kSaid)) return std::string(trimSpace(line.substr(kSaid.size())));
    return "";
}

namespace {

// Optional, so that a missing setting stays distinct from one that is false.
struct prefsDoc {
    std::optional<bool> ExitNodeAllowLANAccess;
};

bool decodeValue(const json::Value& v, prefsDoc& p, std::string& err) {
    return json::decodeObject(v, err, {json::field("ExitNodeAllowLANAccess", p.ExitNodeAllowLANAccess)});
}

}  // namespace

std::optional<bool> parseAllowLAN(std::string_view prefs) {
    prefsDoc doc;
    // decode returns an error when it fails, so a true result here means unreadable preferences.
    if (json::decode(prefs, doc)) return std::nullopt;
    return doc.ExitNodeAllowLANAccess;
}

namespace {

// The longest answer a ping's decoder takes as one; past it a figure is no answer.
constexpr double kLongestAnswerMs = 3'600'000;

// A Go duration as the tool prints it ("23ms", "1.234s", "987µs", "1m2.5s"), in whole
// milliseconds; none when it is not one, or longer than an hour.
std::optional<std::int64_t> goMillis(std::string_view d) {
    double total = 0;
    bool any = false;
    while (!d.empty()) {
        std::size_t n = 0;
        while (n < d.size() && (std::isdigit(static_cast<unsigned char>(d[n])) || d[n] == '.')) ++n;
        // Read in the C locale's notation whatever the user's is ("1.234", never "1,234").
        double value = 0;
        const auto [end, ec] = std::from_chars(d.data(), d.data() + n, value);
        if (n == 0 || ec != std::errc() || end != d.data() + n) return std::nullopt;
        d.remove_prefix(n);
        double unitMs = 0;
        for (auto [unit, ms] : {std::pair<std::string_view, double>{"ns", 1e-6}, {"us", 1e-3},
                                {"µs", 1e-3}, {"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}}) {
            if (d.starts_with(unit)) {
                unitMs = ms;
                d.remove_prefix(unit.size());
                break;
            }
        }
        if (unitMs == 0) return std::nullopt;
        total += value * unitMs;
        if (!(total <= kLongestAnswerMs)) return std::nullopt;  // (before it can overflow)
        any = true;
    }
    if (!any) return std::nullopt;
    return static_cast<std::int64_t>(total + 0.5);
}

}  // namespace

tsPing parsePing(std::string_view out) {
    // "pong from build-box (100.88.14.2) via DERP(fra) in 87ms"; since 1.66 the peer's
    // port may follow its address, and since 1.86 "via peer-relay(…)".
    for (std::string_view line : linesOf(out)) {
        if (!line.starts_with("pong from ")) continue;
        const auto via = line.rfind(" via "), in = line.rfind(" in ");
        // The path lies between the two marks, so a line where " in " comes first cannot be cut
        // and is passed over.
        if (via == line.npos || in == line.npos || in < via) continue;
        const auto ms = goMillis(line.substr(in + 4));
        if (!ms) continue;
        const std::string_view path = line.substr(via + 5, in - via - 5);
        tsPing p;
        p.ms = *ms;
        if (path.starts_with("DERP(") && path.ends_with(")")) {
            p.path = tsPing::Path::relay;
            // "DERP(fra)" has 9 characters: skipping the 5 of "DERP(" and taking 9 - 6 = 3 leaves
            // "fra".
            p.region = path.substr(5, path.size() - 6);
        } else if (path.starts_with("peer-relay(")) {
            p.path = tsPing::Path::peerRelay;
        } else {
            // Whatever is neither kind of relay, such as an address with a port, counts as direct.
            p.path = tsPing::Path::direct;
        }
        return p;
    }
    return {};
}

std::string pingText(const tsPing& p) {
    const std::string ms = std::to_string(p.ms) + " ms";
    switch (p.path) {
        case tsPing::Path::direct:
            return "direct · " + ms;
        case tsPing::Path::relay:
            return "relay " + p.region + " · " + ms;
        case tsPing::Path::peerRelay:
            return "peer relay · " + ms;
        case tsPing::Path::none:
            break;
    }
    return "no reply";
}

namespace {

// The tool run with the reading's limits and environment; none when it is not installed.
std::optional<process::Outcome> runTool(const std::vector<std::string>& args) {
    auto path = process::lookPath("tailscale");
    if (!path) return std::nullopt;
    return process::run(*path, args, toolLimits());
}

std::string userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    // Without a passwd entry the hint holds a shell variable, which the shell fills in when the
    // command is pasted.
    return "$USER";
}

// The one rule for a value from the reading or the tool's own lists in the tool's
// arguments: the tool reads it as that value and as nothing else. So it is not empty; it
// holds no NUL (which would end it early); it does not begin with "-", which the tool
// would take for a flag (also after "--", to a parser that does not end flags there); and
// it is none of `words`, the subcommands of the command it is handed to, which the tool
// looks for among the arguments left after the flags, after "--" too.
std::optional<std::string> toolValue(std::string_view v,
                                     std::initializer_list<std::string_view> words = {}) {
    if (v.empty() || v.front() == '-' || v.find('\0') != v.npos) return std::nullopt;
    for (std::string_view word : words)
        if (equalFold(v, word)) return std::nullopt;
    return std::string(v);
}

// The same for an address: only one that parses as IPv4 or IPv6 (a peer's address is
// whatever text its node reported).
std::optional<std::string> toolAddress(std::string_view v) {
    auto value = toolValue(v);
    in6_addr parsed{};
    if (!value || (inet_pton(AF_INET, value->c_str(), &parsed) != 1 &&
                   inet_pton(AF_INET6, value->c_str(), &parsed) != 1))
        return std::nullopt;
    return value;
}

// Why a run of the tool came to nothing, as the screen's last line says it.
std::string whyNot(const process::Outcome& out) {
    using Kind = process::Outcome::Kind;
    if (out.kind == Kind::TimedOut)
        return "tailscale gave no answer in " + std::to_string(kToolTimeLimit.count() / 1000) +
               " s";
    if (out.kind == Kind::Signaled) return "tailscale ended by " + out.description;
    // After a failed wait the output says nothing of how the tool ended.
    std::string why = out.kind == Kind::WaitFailed ? "" : refusalText(out.output, userName());
    return why.empty() ? out.description : why;
}

}  // namespace

tsControls readControls(std::optional<bool> liveAllowLAN) {
    tsControls c;
    if (auto out = runTool({"switch", "--list"}); out && out->success())
        c.Profiles = parseProfiles(out->standardOutput);
    if (auto out = runTool({"exit-node", "suggest"}); out && out->success())
        c.Suggested = parseSuggestion(out->standardOutput);
    if (liveAllowLAN)
        c.AllowLAN = liveAllowLAN;
    else if (auto out = runTool({"debug", "prefs"}); out && out->success())
        c.AllowLAN = parseAllowLAN(out->standardOutput);
    return c;
}

std::optional<tsAction> useExitNode(const peerInfo* node) {
    // The value in the flag's own "=" form: read as the flag's, whatever it holds.
    if (!node) return tsAction{tsActionKind::exitNode, {"set", "--exit-node="}, ""};
    auto address = toolAddress(node->IPv4);
    if (!address) return std::nullopt;
    return tsAction{tsActionKind::exitNode, {"set", "--exit-node=" + *address}, ""};
}

tsAction allowLANAccess(bool allowed) {
    return {tsActionKind::allowLAN,
            {"set", std::string("--exit-node-allow-lan-access=") + (allowed ? "true" : "false")},
            ""};
}

std::optional<tsAction> switchAccount(const tsProfile& to) {
    auto id = toolValue(to.ID, {"remove"});  // `tailscale switch remove` removes an account
    if (!id) return std::nullopt;
    return tsAction{tsActionKind::account, {"switch", "--", *id}, ""};
}

tsAction connectNode() {
    return {tsActionKind::connect, {"up"}, ""};
}

tsAction disconnectNode() {
    return {tsActionKind::disconnect, {"down"}, ""};
}

std::optional<tsAction> pingPeer(const peerInfo& p, std::string peerKey) {
    auto address = toolAddress(p.IPv4);
    if (!address) address = toolAddress(p.IPv6);
    if (!address) return std::nullopt;
    return tsAction{tsActionKind::ping,
                    {"ping", "-c", "1", "--timeout", "5s", "--", *address},
                    std::move(peerKey)};
}

std::string refusalText(std::string_view output, std::string_view user) {
    // The whole output is searched first, since the denial need not be on the first line; only
    // then does the first line with text serve as the reason.
    if (foldCase(output).find("access denied") != std::string::npos)
        return "Tailscale refused the change: run once  sudo tailscale set --operator=" +
               std::string(user);
    for (std::string_view line : linesOf(output))
        if (!line.empty()) return clipError(line);
    return "";
}

tsOutcome runAction(const tsAction& a) {
    return actionOutcome(a, runTool(a.args));
}

tsOutcome actionOutcome(const tsAction& a, const std::optional<process::Outcome>& out) {
    tsOutcome o;
    if (a.kind == tsActionKind::ping) {
        // A pong is the answer however the tool ended (-c 1 without a direct path exits 1);
        // anything else is no reply, and how the tool ended, or what it said, is why: its
        // first line of standard output ('ping "100.70.1.9" timed out'), which says more
        // than the "no reply" it ends with on standard error.
        o.done = true;
        if (out) o.ping = parsePing(out->standardOutput);
        if (o.ping.path != tsPing::Path::none) return o;
        if (!out) {
            o.note = std::string(kMissingCLIText);
            return o;
        }
        if (out->kind == process::Outcome::Kind::Exited)  // (its start: what a line needs)
            o.note = refusalText(out->standardOutput.view().substr(0, process::kMaxCombinedOutput),
                                 userName());
        if (o.note.empty()) o.note = whyNot(*out);
        return o;
    }
    if (!out) {
        o.refused = std::string(kMissingCLIText);
        return o;
    }
    o.done = out->success();
    if (!o.done) o.refused = whyNot(*out);
    return o;
}

}  // namespace meshdeck
