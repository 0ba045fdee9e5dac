#include "monitor/monitor.h"

#include <exception>
#include <thread>

#include "platform/heap.h"
#include "platform/json.h"

namespace meshdeck {

monitor::monitor(Service service, std::chrono::seconds period)
    : service_(service), period_(period) {}

monitor::~monitor() = default;

std::shared_ptr<const verdict> monitor::latest() const {
    std::lock_guard lock(mu_);
    return latest_;
}

std::optional<std::string> monitor::guarded(const std::function<void()>& fetch) {
    // Fetches fold every failure into their snapshot; should one throw all the same, the
    // exception becomes that reading's error instead of ending the program.
    try {
        {
            json::sharedParser pages;  // one decoder's buffers for all of the fetch's pages
            fetch();
        }
        // The fetch's bodies and decoder buffers were freed on this thread: hand the
        // memory back instead of keeping it in this thread's allocator arena.
        trimHeap();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown exception");
    }
}

std::shared_ptr<const verdict> monitor::refresh(bool press) {
    std::lock_guard one(fetching_);
    if (press) pressed();
    auto judged = fetchAndStore();
    tell(*judged);
    return judged;
}

void monitor::tell(const verdict& v) const {
    for (const sink& s : sinks_) s(v);
}

bool monitor::refreshInBackground() {
    // A burst of presses would start a process or a dozen requests each (Umami Cloud
    // allows 50 calls in 15 s); two at once still give the latest answer.
    auto running = pressed_;
    if (running->fetch_add(1) >= kMaxPressedRefreshes) {
        running->fetch_sub(1);
        return false;
    }
    std::thread([this, running] {
        refresh(true);
        running->fetch_sub(1);
        running->notify_all();
    }).detach();
    return true;
}

void monitor::waitForPresses() const {
    for (int n = pressed_->load(); n != 0; n = pressed_->load()) pressed_->wait(n);
}

void monitor::startPolling() {
    if (poller_) return;
    if (auto stream = streamer())
        poller_ = std::make_unique<Poller>(std::move(stream));
    else
        poller_ = std::make_unique<Poller>(period_, [this] { refresh(); });
}

void monitor::detachPoller() {
    if (poller_) poller_->detach();
}

void monitor::subscribe(sink s) {
    sinks_.push_back(std::move(s));
}

}  // namespace meshdeck
