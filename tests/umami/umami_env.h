/*
 * Base fixture that cuts Umami tests off from the settings of the machine they run on. Environment
 * guards gather in vars_ and last as long as the fixture, while the token cache lives outside it
 * and so is cleared both before and after. A derived SetUp has to call this one first, or its own
 * env() settings are unset again.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/scratch.h"
#include "umami/config.h"

namespace meshdeck::testing {

// A clean configuration: no Umami variables, the config home in a fresh folder, an empty
// token cache.
class UmamiEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* k : {"UMAMI_BASE_URL", "UMAMI_WEBSITE_ID", "UMAMI_USERNAME",
                              "UMAMI_PASSWORD", "UMAMI_API_TOKEN", "UMAMI_TOKEN", "UMAMI_API_KEY"})
            vars_.push_back(std::make_unique<ScopedEnv>(k, std::nullopt));
        vars_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config.path()));
        umamiClearCachedToken();
    }
    void TearDown() override { umamiClearCachedToken(); }

    void env(const char* name, const std::string& value) {
        vars_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    std::string writeFile(const std::string& content) {
        return config.write("meshdeck/umami.env", content);
    }
    std::string filePath() const { return config.file("meshdeck/umami.env"); }

    // Declared before vars_ and so destroyed after it: the folder outlasts the guard that points
    // XDG_CONFIG_HOME at it.
    TempDir config;

  private:
    std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

}  // namespace meshdeck::testing
