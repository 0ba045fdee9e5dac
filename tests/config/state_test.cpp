#include "config/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "support/scratch.h"

namespace meshdeck {
namespace {

using testing::TempDir;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds the writer busy: a write that fails (no folder can be made where a file stands)
// whose report waits until released, so that what is asked meanwhile comes faster than
// the disk takes it.
class heldWriter {
  public:
    explicit heldWriter(stateWriter& files, const TempDir& dir) {
        dir.write("in-the-way", "");
        files.write(dir.file("in-the-way/held"), "", [this](const std::string&) {
            entered_.set_value();
            released_.wait();
        });
        entered_.get_future().wait();
    }
    void release() { release_.set_value(); }

  private:
    std::promise<void> entered_, release_;
    std::future<void> released_ = release_.get_future();
};

TEST(StateWriter, TheLatestWinsPrivateAndWhole) {
    TempDir dir;
    const std::string folder = dir.file("state/meshdeck"), path = folder + "/watched.tsv";
    stateWriter files;
    heldWriter held(files, dir);
    int failures = 0, otherFailures = 0;
    std::string why;
    for (int i = 0; i < 100; ++i) {
        files.write(path, "v" + std::to_string(i) + "\n", [&](const std::string&) { ++failures; });
        // One that cannot be written: only its latest is tried, and reported once.
        files.write(dir.file("in-the-way/other"), std::to_string(i), [&, i](const std::string& w) {
            why = std::to_string(i) + ": " + w;
            ++otherFailures;
        });
    }
    held.release();
    files.flush();
    EXPECT_EQ(testing::readFile(path), "v99\n");
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(otherFailures, 1);
    EXPECT_EQ(why.substr(0, 4), "99: ") << why;
    EXPECT_NE(why.find("in-the-way"), std::string::npos) << why;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"watched.tsv"});  // no temporary left

    // Removed when asked, and asked again for nothing there: no failure.
    files.remove(path, [&](const std::string&) { ++failures; });
    files.flush();
    files.remove(path, [&](const std::string&) { ++failures; });
    files.flush();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(failures, 0);
}

TEST(StateWriter, AFailedWriteLeavesNoPartOfItAndTheWriterGoesOn) {
    TempDir dir;
    // A folder in the file's place: the whole is written aside, and the rename fails.
    dir.write("muted-until/inside", "kept");
    stateWriter files;
    std::string why;
    files.write(dir.file("muted-until"), "2026-12-17T15:04:00+08:00\n",
                [&](const std::string& w) { why = w; });
    files.write(dir.file("expiry-notices.tsv"), "written\n");
    files.flush();
    EXPECT_NE(why.find("rename"), std::string::npos) << why;
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"expiry-notices.tsv", "muted-until"}));
    EXPECT_EQ(testing::readFile(dir.file("muted-until/inside")), "kept");
    EXPECT_EQ(testing::readFile(dir.file("expiry-notices.tsv")), "written\n");
}

TEST(StateWriter, WhatIsPendingIsWrittenBeforeItGoes) {
    TempDir dir;
    auto files = std::make_unique<stateWriter>();
    heldWriter held(*files, dir);
    files->write(dir.file("watched.tsv"), "first\n");
    files->write(dir.file("watched.tsv"), "last\n");
    files->remove(dir.file("gone"));
    held.release();
    files.reset();  // no flush asked for
    EXPECT_EQ(testing::readFile(dir.file("watched.tsv")), "last\n");
}

TEST(StateLoader, TakesOnlyTheLinesThatParseOfARegularFileWithinItsCap) {
    TempDir dir;
    const auto keyOf = [](std::string_view line) {
        const auto tab = line.find('\t');
        return tab == line.npos || tab == 0 ? std::nullopt
                                            : std::optional(std::string(line.substr(0, tab)));
    };
    const std::string target = dir.write("target.tsv", "a\t1\n");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.tsv").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.tsv").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.tsv"));
    struct Case {
        std::string path;
        std::vector<std::string> taken;
        std::string error;  // a piece of it; none: read
    } cases[] = {
        {dir.file("none.tsv"), {}, ""},
        {dir.write("mixed.tsv", "# comment\n\na\t1\ngarbage\n\tno key\nb\t2"), {"a", "b"}, ""},
        {dir.write("full.tsv", "c\t" + std::string(61, 'x') + "\n"), {"c"}, ""},  // at the cap
        {dir.write("over.tsv", "c\t" + std::string(62, 'x') + "\n"), {}, "larger than"},
        // Refused without waiting: a named pipe's open or read would wait for a writer.
        {dir.file("fifo.tsv"), {}, "not a regular file"},
        {"/dev/null", {}, "not a regular file"},
        {dir.file("folder.tsv"), {}, "not a regular file"},
        {dir.file("link.tsv"), {}, "is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto lines = loadStateFile(c.path, 64, keyOf);
        if (c.error.empty()) {
            ASSERT_TRUE(lines) << lines.errorText();
            EXPECT_EQ(*lines, c.taken);
        } else {
            ASSERT_FALSE(lines);
            EXPECT_NE(lines.errorText().find(c.error), std::string::npos) << lines.errorText();
        }
    }
}

}  // namespace
}  // namespace meshdeck
