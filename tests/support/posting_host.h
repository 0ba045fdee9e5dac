#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/host.h"

namespace meshdeck::testing {

// A window that keeps what the app posts until the test runs it.
struct PostingHost final : ui::WindowHost {
    std::mutex mu;
    std::vector<std::function<void()>> tasks;
    void post(std::function<void()> task) override {
        std::lock_guard lock(mu);
        tasks.push_back(std::move(task));
    }
    void contentChanged() override {}
    // The last line's end, which the test brings on when it likes (UI thread only).
    std::function<void()> expiry;
    void expireAfter(std::chrono::milliseconds, std::function<void()> done) override {
        expiry = std::move(done);
    }
    // Runs what was posted, waiting up to two seconds for something to come.
    bool runPosted() {
        for (int i = 0; i < 200; ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mu);
                now.swap(tasks);
            }
            for (auto& t : now) t();
            if (!now.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Runs what is posted until `done` holds, for up to five seconds.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mu);
                now.swap(tasks);
            }
            for (auto& t : now) t();
            if (now.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

}  // namespace meshdeck::testing
