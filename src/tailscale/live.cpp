#include "tailscale/live.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/heap.h"
#include "platform/json.h"
#include "tailscale/fetch.h"
#include "tailscale/local.h"
#include "tailscale/notify.h"

namespace meshdeck {

namespace {

using steady = std::chrono::steady_clock;

// The room a stream's decoder keeps between lines: a patch's, not the whole status's.
constexpr std::size_t kKeptMessageRoom = 1u << 20;

constexpr std::string_view kMalformedNote = "a malformed message from the daemon was dropped";

// Waits `d`, or less when asked to stop.
void pause(std::stop_token stop, std::chrono::milliseconds d) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_for(lock, stop, d, [] { return false; });
}

// What a reading read anew from the status document takes from the last: what no status
// tells (what is served, the preferences) and the muted line.
void keepBeyondStatus(statusSnapshot& s, const statusSnapshot& was) {
    s.Serving = was.Serving;
    s.ServingRead = was.ServingRead;
    s.AllowLAN = was.AllowLAN;
    s.SourceNote = was.SourceNote;
}

// The first message split in place: its InitialStatus's bytes, and its other members as a
// small message of their own. So the whole status of a large tailnet is decoded once, by
// the status's own decoder, not first as a member of the message (which held a decoder's
// buffers for all of its 12 MB at 10,000 peers). `padded` has simdjson's room past its end.
struct firstMessage {
    std::string_view status;
    std::string rest = "{";
};

std::optional<firstMessage> splitFirst(const simdjson::padded_string& padded,
                                       simdjson::ondemand::parser& parser) {
    simdjson::ondemand::document doc;
    simdjson::ondemand::object top;
    if (parser.iterate(padded).get(doc) || doc.get_object().get(top)) return std::nullopt;
    firstMessage out;
    for (auto field : top) {
        std::string_view key, raw;
        simdjson::ondemand::value v;
        simdjson::ondemand::json_type type;
        if (field.unescaped_key().get(key) || field.value().get(v) || v.type().get(type))
            return std::nullopt;
        simdjson::error_code err = simdjson::SUCCESS;
        if (type == simdjson::ondemand::json_type::object) {
            simdjson::ondemand::object o;
            err = v.get_object().get(o);
            if (!err) err = o.raw_json().get(raw);
        } else if (type == simdjson::ondemand::json_type::array) {
            simdjson::ondemand::array a;
            err = v.get_array().get(a);
            if (!err) err = a.raw_json().get(raw);
        } else {
            raw = v.raw_json_token();
        }
        if (err) return std::nullopt;
        if (key == "InitialStatus") {
            out.status = raw;
            continue;
        }
        if (out.rest.size() > 1) out.rest += ',';
        out.rest += json::quote(key);
        out.rest += ':';
        out.rest += raw;
    }
    out.rest += '}';
    return out;
}

// How one connection to the bus ended.
enum class ending {
    stopped,  // asked to stop
    useTool,  // no daemon answers here, or it is not the daemon, or it denies this user
    again,    // the stream ended or broke: connect again
};

struct sessionEnd {
    ending how = ending::again;
    std::string note;       // why the tool is used
    bool streamed = false;  // an initial reading came: the stream worked
};

// One connection to the bus: a reader (libcurl's callbacks on this thread) folds each
// message into `cur`; a poster posts it at most once a fold, reads the status when a
// message asks for it (a full node, an older daemon), and says a silent stream is there.
class session {
  public:
    session(const localAPI& api, statusSnapshot last,
            const std::function<void(statusSnapshot)>& post, const liveTiming& timing,
            bool everStreamed)
        : api_(api),
          post_(post),
          timing_(timing),
          everStreamed_(everStreamed),
          cur_(std::move(last)) {}

    sessionEnd run(std::stop_token stop) {
        if (auto map = api_.get("/localapi/v0/derpmap", 16u << 20))
            if (auto regions = decodeDERPMap(*map)) regions_ = std::move(*regions);
        const auto started = steady::now();
        std::jthread poster([this](std::stop_token own) { postLoop(own); });
        http::LineStream stream;
        stream.line = [this](std::string_view line) { return onLine(line); };
        // The poster is woken once the lines read at once are folded, not at each line.
        stream.chunkRead = [this] {
            if (std::exchange(lineRead_, false)) cv_.notify_all();
        };
        stream.going = [&] {
            if (stop.stop_requested()) return false;
            std::lock_guard lock(mu_);
            if (!first_ && steady::now() - started > timing_.firstMessage) {
                silentStart_ = true;
                return false;
            }
            return true;
        };
        bool notDaemon = false;
        messages_.emplace();  // one decoder's buffers for every line of the stream
        auto resp = api_.watch("/localapi/v0/watch-ipn-bus?mask=" + std::to_string(kBusMask),
                               stream, &notDaemon);
        poster.request_stop();
        cv_.notify_all();
        poster.join();
        messages_.reset();
        sessionEnd end;
        end.streamed = streamed_;
        if (stop.stop_requested()) return {ending::stopped, "", streamed_};
        if (notDaemon) return {ending::useTool, notTheDaemonText(api_.socket()), streamed_};
        if (!resp) {
            // A socket nobody answers on: the tool says what it says of a daemon that is down.
            // Once the stream has worked, the daemon is restarting: connect again.
            if (!first_ && !everStreamed_) return {ending::useTool, resp.errorText(), false};
            return end;
        }
        if (resp->status == 403)
            return {ending::useTool,
                    "the daemon denies this user its local API (" + resp->statusLine + ")", false};
        if (resp->status != 200) {
            auto failed = failedSnapshot(now(), "tailscaled watch-ipn-bus: " + resp->statusLine);
            failed.Source = tailscaleSource::socket;
            post_(std::move(failed));
            return end;
        }
        if (silentStart_) {  // no first message: the status instead, then the stream again
            localFailure failure;
            const statusSnapshot was = last();
            if (auto s = fetchStatusOverSocket(api_, was, failure)) {
                keepBeyondStatus(*s, was);
                post_(std::move(*s));
            }
        } else if (streamed_) {
            // No longer live: the reading, current until now, ages by the usual rules until
            // the stream is back.
            statusSnapshot s = last();
            s.Source = tailscaleSource::socket;
            s.FetchedAt = now();
            post_(std::move(s));
        }
        return end;
    }

    statusSnapshot last() {
        std::lock_guard lock(mu_);
        return cur_;
    }

  private:
    bool onLine(std::string_view line) {
        lineRead_ = true;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) return true;
        const bool first = !first_;
        if (first && takeFirst(line)) return true;
        auto n = decodeNotify(line);
        const bool big = line.size() > kKeptMessageRoom;
        if (big) {
            // The decoder's buffers sized for the whole status are not kept for the small
            // messages after it; what it freed is handed back once the line's is too.
            messages_.reset();
            messages_.emplace();
        }
        std::lock_guard lock(mu_);
        if (big) trimWanted_ = true;
        first_ = true;
        if (!n) {
            if (!malformedSaid_) {
                malformedSaid_ = true;
                cur_.SourceNote = std::string(kMalformedNote);
                dirty_ = true;
            }
            if (first) older_ = readWanted_ = true;
        } else if (first && n->InitialStatus.present()) {
            std::string doc = std::move(*n->InitialStatus.bytes);
            auto parsed = parseStatusDocument(doc, statusParser(), cur_);
            freeStatusParser();  // read once a connection: its buffers are not kept
            takeInitial(*n, std::move(parsed));
        } else if (first) {
            older_ = readWanted_ = true;  // a daemon before the initial status: read it
        } else {
            fold(*n);
        }
        return true;
    }

    // A first message with the whole status, decoded in place (see splitFirst); false: it
    // is read the ordinary way instead.
    bool takeFirst(std::string_view line) {
        const simdjson::padded_string padded(line);
        auto parts = splitFirst(padded, statusParser());
        if (!parts || parts->status.empty()) return false;
        auto n = decodeNotify(parts->rest);
        if (!n) return false;
        const std::size_t room =
            padded.data() + padded.size() + simdjson::SIMDJSON_PADDING - parts->status.data();
        std::lock_guard lock(mu_);
        auto parsed = parseStatusDocument(parts->status, room, statusParser(), cur_);
        freeStatusParser();  // read once a connection: its buffers are not kept
        first_ = true;
        takeInitial(*n, std::move(parsed));
        trimWanted_ = true;
        return true;
    }

    void takeInitial(const rawNotify& n, Result<statusSnapshot> parsed) {
        if (!parsed) {
            older_ = readWanted_ = true;
            return;
        }
        statusSnapshot s = std::move(parsed).value();
        if (n.State)
            if (auto word = backendStateWord(*n.State); !word.empty()) s.BackendState = word;
        if (n.Health) s.Health = *n.Health;
        s.FetchedAt = now();
        s.Source = tailscaleSource::stream;
        keepBeyondStatus(s, cur_);
        cur_ = std::move(s);
        serveWanted_ = true;  // at connect
        places_.forget();
        wholeSort_ = false;
        moved_.clear();
        applyNotify(cur_, rawNotify{.Prefs = n.Prefs}, regions_, places_);
        streamed_ = dirty_ = true;
        lastMessage_ = steady::now();
    }

    void fold(const rawNotify& n) {
        const notifyOutcome o = applyNotify(cur_, n, regions_, places_);
        if (older_ || o.readStatus) readWanted_ = true;
        if (n.SelfChange || n.Prefs) serveWanted_ = true;  // the node's name or its Funnel
        wholeSort_ |= o.removed;
        moved_.insert(moved_.end(), o.moved.begin(), o.moved.end());
        if (!streamed_) return;
        cur_.FetchedAt = now();  // a message: the daemon is there, the reading is current
        if (o.changed) dirty_ = true;
        lastMessage_ = steady::now();
    }

    // Waits, holding `lock` between looks, while the messages of a burst are still coming
    // (they came within the settle time of each other), up to a fold: the daemon writes a
    // burst message by message, and a reading posted at its first would take the rest a
    // fold later, a second reading of the whole tailnet for one burst.
    // It sleeps off the lock rather than on the reader's signal, which each chunk of the
    // burst would wake it for.
    void settle(std::unique_lock<std::mutex>& lock, std::stop_token own) {
        const auto most = steady::now() + timing_.fold;
        while (!own.stop_requested()) {
            const auto until = std::min(lastMessage_ + timing_.settle, most);
            const auto left = until - steady::now();
            if (left <= steady::duration::zero()) return;
            lock.unlock();
            pause(own, std::chrono::ceil<std::chrono::milliseconds>(left));
            lock.lock();
        }
    }

    void postLoop(std::stop_token own) {
        auto lastPost = steady::now() - timing_.fold;
        auto lastStatus = steady::now();
        auto lastServe = steady::now();
        std::unique_lock lock(mu_);
        while (!own.stop_requested()) {
            const auto olderDue = lastStatus + timing_.period;
            const auto heartbeat = lastPost + timing_.still;
            auto wake = older_ ? std::min(olderDue, heartbeat) : heartbeat;
            if (streamed_) wake = std::min(wake, lastServe + timing_.serve);
            cv_.wait_until(lock, own, wake,
                           [&] { return dirty_ || readWanted_ || (streamed_ && serveWanted_); });
            if (own.stop_requested()) break;
            if (readWanted_ || (older_ && steady::now() >= olderDue)) {
                readWanted_ = false;
                lastStatus = steady::now();
                statusSnapshot base = cur_;
                const bool older = older_;
                lock.unlock();
                localFailure failure;
                auto s = fetchStatusOverSocket(api_, base, failure);
                // Only an older daemon's status is read every 5 s: only its parser's
                // buffers pay for their keep.
                if (!older) freeStatusParser();
                lock.lock();
                trimWanted_ = true;
                if (s) {
                    s->Source = tailscaleSource::stream;
                    keepBeyondStatus(*s, cur_);
                    if (!streamed_) serveWanted_ = true;  // an older daemon's first status
                    cur_ = std::move(*s);
                    places_.forget();
                    wholeSort_ = false;
                    moved_.clear();
                    streamed_ = dirty_ = true;
                }
            }
            if (streamed_ && (serveWanted_ || steady::now() >= lastServe + timing_.serve)) {
                serveWanted_ = false;
                lastServe = steady::now();
                readServing(lock);
            }
            if (!streamed_) {  // nothing to post yet, nor to say is there
                lastPost = steady::now();
                continue;
            }
            if (!dirty_ && steady::now() >= heartbeat) {
                cur_.FetchedAt = now();  // connected and silent: nothing has changed
                dirty_ = true;
            }
            if (!dirty_) continue;
            settle(lock, own);
            dirty_ = false;
            if (!moved_.empty()) {  // once a fold, however many peers came and went
                if (wholeSort_) {
                    sortPeers(cur_.Peers);
                    places_.forget();
                } else {
                    places_.sortMoved(cur_.Peers, std::move(moved_));
                }
                wholeSort_ = false;
                moved_.clear();
            }
            statusSnapshot s = cur_;
            lock.unlock();
            post_(std::move(s));
            lastPost = steady::now();
            pause(own, timing_.fold);  // what comes meanwhile folds into the next reading
            lock.lock();
            if (std::exchange(trimWanted_, false) && !older_) {
                lock.unlock();
                trimHeap();
                lock.lock();
            }
        }
    }

    // What the node serves, read off the lock; a failure keeps the last and is said once.
    void readServing(std::unique_lock<std::mutex>& lock) {
        const std::string self = cur_.DNSName;
        lock.unlock();
        auto read = fetchServing(api_, self);
        lock.lock();
        const auto before = cur_.Serving;
        const bool wasRead = cur_.ServingRead;
        if (auto note = takeServing(cur_, std::move(read))) {
            if (servingSaid_) return;
            servingSaid_ = true;
            cur_.SourceNote = *note;
            dirty_ = true;
        } else if (!wasRead || cur_.Serving != before) {
            dirty_ = true;
        }
    }

    const localAPI& api_;
    const std::function<void(statusSnapshot)>& post_;
    const liveTiming& timing_;
    const bool everStreamed_;
    derpRegions regions_;
    nodePlaces places_;
    std::mutex mu_;
    std::condition_variable_any cv_;
    statusSnapshot cur_;  // the reading so far; guarded by mu_, as every flag below
    bool first_ = false;  // a first line came; the reader's own (read after it, in run)
    bool streamed_ = false;
    bool dirty_ = false;
    bool readWanted_ = false;
    bool older_ = false;
    bool silentStart_ = false;
    std::vector<std::size_t> moved_;  // the places of the peers gone on or offline since the sort
    bool wholeSort_ = false;          // and peers were removed since: those places moved
    bool malformedSaid_ = false;
    steady::time_point lastMessage_;  // when the last message was folded
    bool lineRead_ = false;           // by the reader, in the chunk it reads (its own)
    bool trimWanted_ = false;  // a whole status was read: its buffers freed, to hand back
    std::optional<json::sharedParser> messages_;  // the reader's, while it reads
    bool serveWanted_ = false;  // the serve configuration to be read at the next turn
    bool servingSaid_ = false;  // its failure said in the muted line
};

}  // namespace

void watchTailscale(std::stop_token stop, const std::function<void(statusSnapshot)>& post,
                    const liveTiming& timing) {
    statusSnapshot last;
    auto backoff = timing.reconnectFirst;
    bool everStreamed = false;
    while (!stop.stop_requested()) {
        const localAPI api(daemonSocketPath());
        sessionEnd end;
        if (api.present()) {
            session one(api, last, post, timing, everStreamed);
            end = one.run(stop);
            last = one.last();
        } else {
            end.how = ending::useTool;
        }
        if (end.how == ending::stopped) return;
        if (end.how == ending::useTool) {
            everStreamed = false;
            backoff = timing.reconnectFirst;
            last = fetchStatusAfter(last);
            last.SourceNote = end.note;
            post(last);
            pause(stop, timing.period);  // then the socket is looked for again
            continue;
        }
        if (end.streamed) {
            everStreamed = true;
            backoff = timing.reconnectFirst;
        }
        pause(stop, backoff);
        backoff = std::min(2 * backoff, timing.reconnectMost);
    }
}

}  // namespace meshdeck
