#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/scratch.h"

namespace meshdeck::process {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(Process, LooksUpExecutablesOnPathLikeAShell) {
    TempDir a, b;
    a.write("tool", "not executable");
    b.write("tool", "#!/bin/sh\n", true);
    b.write("sub/tool", "#!/bin/sh\n", true);
    {
        // Directory a comes first and holds a plain file of the same name, so the search has to go
        // on past a match that cannot be executed.
        ScopedEnv path("PATH", a.path() + ":" + b.path());
        auto found = lookPath("tool");
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(*found, b.file("tool"));  // the non-executable one is skipped
        EXPECT_FALSE(lookPath("missing").ok());
        EXPECT_FALSE(lookPath("sub").ok());  // a directory is no executable
        // A name with a slash is taken as a path and is not looked up in PATH.
        EXPECT_TRUE(lookPath(b.file("tool")).ok());
    }
}

TEST(Process, NoPathEntryMeansTheWorkingDirectory) {
    TempDir cwd, elsewhere;
    cwd.write("tool", "#!/bin/sh\n", true);
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    // The tool lies in the working directory, so each entry here would find it if it were
    // searched: no PATH at all, an empty one, empty entries at the start or end, and relative
    // spellings such as "sub/..", where a shell would look.
    for (std::optional<std::string> path :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(":"), std::optional<std::string>(elsewhere.path() + "::"),
          std::optional<std::string>(":" + elsewhere.path()), std::optional<std::string>("."),
          std::optional<std::string>("./"), std::optional<std::string>("sub/..")}) {
        ScopedEnv env("PATH", path);
        EXPECT_FALSE(lookPath("tool").ok()) << path.value_or("(unset)");
    }
    // The empty entry in front is passed over and the absolute one after it still counts, although
    // both mean the same directory here.
    ScopedEnv env("PATH", ":" + cwd.path());
    auto named = lookPath("tool");  // a directory that is named is searched
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(*named, cwd.file("tool"));
    std::filesystem::current_path(old);
}

TEST(Process, AFailedWaitIsNoSuccess) {
    TempDir d;
    // The script prints a healthy-looking answer but exits with 1. With the status lost, output
    // alone would suggest success, so a failed wait has to be an outcome of its own.
    auto path =
        d.write("fails.sh", "#!/bin/sh\necho '{\"BackendState\":\"Running\"}'; exit 1\n", true);
    // Ignoring SIGCHLD makes the kernel reap children before anyone can wait for them.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    auto out = run(path, {});
    // Restored right after the run: while SIGCHLD is ignored, no later child could be waited for
    // either.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(out.kind, Outcome::Kind::WaitFailed);
    EXPECT_FALSE(out.success());
    EXPECT_NE(out.description.find("wait: "), std::string::npos) << out.description;
}

TEST(Process, CapturesBothStreamsInOrderAndTellsOutcomesApart) {
    TempDir d;
    // The pauses in the first script separate the writes, so the order of the two streams does not
    // depend on scheduling. For a signal, code holds its number, 9 here. The read case ends at
    // once because the child gets no input, and the last shows that arguments arrive unsplit and
    // unexpanded: "a b" stays one and "*" stays a star.
    struct Case {
        const char* script;
        Outcome::Kind kind;
        int code;
        const char* output;
        const char* description;
    } cases[] = {
        {"echo out1; sleep 0.05; echo err1 >&2; sleep 0.05; echo out2", Outcome::Kind::Exited, 0,
         "out1\nerr1\nout2\n", "exit status 0"},
        {"echo failing >&2; exit 3", Outcome::Kind::Exited, 3, "failing\n", "exit status 3"},
        {"kill -9 $$", Outcome::Kind::Signaled, 9, "", "signal: killed"},
        {"read line && echo got-input || echo no-input", Outcome::Kind::Exited, 0, "no-input\n",
         "exit status 0"},
        {"printf '%s' \"$1|$2\"", Outcome::Kind::Exited, 0, "a b|*", "exit status 0"},
    };
    for (const auto& c : cases) {
        auto path = d.write("s.sh", std::string("#!/bin/sh\n") + c.script + "\n", true);
        auto out = run(path, {"a b", "*"});
        EXPECT_EQ(out.kind, c.kind) << c.script;
        EXPECT_EQ(out.code, c.code) << c.script;
        EXPECT_EQ(out.output, c.output) << c.script;
        EXPECT_EQ(out.standardOutput.view().find("err"), std::string::npos) << c.script;
        EXPECT_EQ(out.description, c.description) << c.script;
    }
}

TEST(Process, LimitsOnTimeAndOutput) {
    TempDir d;
    using namespace std::chrono_literals;
    // Scripts that print $$ give the test their process id. In the first, exec makes sleep take
    // over that same process, so the id still names what the time limit has to end.
    struct Case {
        const char* script;
        Limits limits;
        Outcome::Kind kind;
        const char* output;  // a prefix of what was read
    } cases[] = {
        {"echo $$; exec sleep 30", {300ms}, Outcome::Kind::TimedOut, ""},
        {"echo $$; head -c 5000000 /dev/zero", {10s, 100000}, Outcome::Kind::TooMuchOutput, ""},
        // Something the tool started keeps the pipes open: the tool's end is enough.
        {"sleep 5 & echo done", {3s}, Outcome::Kind::Exited, "done\n"},
        {"echo $$; exit 4", {3s, 100}, Outcome::Kind::Exited, ""},
    };
    for (const auto& c : cases) {
        auto path = d.write("s.sh", std::string("#!/bin/sh\n") + c.script + "\n", true);
        auto out = run(path, {}, c.limits);
        EXPECT_EQ(out.kind, c.kind) << c.script;
        EXPECT_TRUE(out.output.starts_with(c.output)) << c.script;
        // Reading may pass the limit by at most one 64 KiB block: with a limit of 100000 up to
        // 165536 bytes are accepted.
        EXPECT_LE(out.output.size(), c.limits.maxOutput + 65536) << c.script;
        if (pid_t pid = std::atoi(out.output.c_str()); pid > 0) {
            // Signal 0 sends nothing and just asks whether the process exists; a zombie would
            // still count as existing. Output such as "done" converts to 0 and skips this check.
            EXPECT_NE(kill(pid, 0), 0) << c.script;  // ended and reaped: no zombie left
        }
    }
}

// Standard output is kept whole whatever its size, read from a pipe (grown from its
// smallest room, or not grown at all) or from a memory file; always with room to spare after
// it for a decoder's padding once asked.
TEST(Process, StandardOutputIsKeptWholeInItsRoom) {
    TempDir d;
    auto path = d.write("count.sh", "#!/bin/sh\nseq 1 \"$1\"\n", true);
    // 500000 lines come to 3388895 bytes, far more than a pipe holds at once, so the reader has to
    // drain it while the script runs. With 0, seq prints nothing and the empty case is covered.
    struct Case {
        int lines;
        bool toMemory;
    } cases[] = {{0, false}, {10, false}, {500000, false}, {0, true}, {10, true}, {500000, true}};
    for (const auto& c : cases) {
        std::string want;
        for (int i = 1; i <= c.lines; ++i) want += std::to_string(i) + "\n";
        auto out = run(path, {std::to_string(c.lines)},
                       {.timeout = std::chrono::seconds(10), .outputToMemory = c.toMemory});
        ASSERT_TRUE(out.success()) << c.lines;
        // Compared as a truth value, so that a mismatch prints the line count and not megabytes of
        // text.
        EXPECT_TRUE(out.standardOutput.view() == want) << c.lines << " lines, " << c.toMemory;
        EXPECT_GE(out.standardOutput.capacity(), out.standardOutput.size());
        // Making room may move the bytes, which is why the content is compared again afterwards.
        ASSERT_TRUE(out.standardOutput.reserve(out.standardOutput.size() + 64));
        EXPECT_TRUE(out.standardOutput.view() == want);
        outputBuffer moved = std::move(out.standardOutput);
        EXPECT_EQ(moved.size(), want.size());
        // The source of a move must be empty, or two buffers would claim the same storage.
        EXPECT_EQ(out.standardOutput.size(), 0u);
    }
}

// Standard output to memory: after standard error in the combined output; held to the
// output limit while the program runs; and frozen when the program ends, whatever it
// started goes on writing.
TEST(Process, StandardOutputToMemory) {
    TempDir d;
    using namespace std::chrono_literals;
    Limits toMemory{.timeout = 10s, .maxOutput = 100000, .outputToMemory = true};
    auto both = run(d.write("both.sh", "#!/bin/sh\necho out; echo err >&2\n", true), {}, toMemory);
    EXPECT_TRUE(both.success());
    EXPECT_EQ(both.output, "err\nout\n");
    EXPECT_TRUE(both.standardOutput.view() == "out\n");

    auto flood = run(d.write("flood.sh", "#!/bin/sh\nexec cat /dev/zero\n", true), {}, toMemory);
    EXPECT_EQ(flood.kind, Outcome::Kind::TooMuchOutput);

    // The script ends right after "done" while its background part sleeps 0.3 s and then writes to
    // the same file. The 600 ms pause outlasts that write, so the checks below look at the memory
    // after it was tried.
    auto late = run(
        d.write("late.sh", "#!/bin/sh\n(sleep 0.3; echo late; echo $? >&2) & echo done\n", true),
        {}, toMemory);
    EXPECT_TRUE(late.success());
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(late.standardOutput.view() == "done\n");
    // Reads five bytes past the end of the output. A late write would land there, at offset 5,
    // without changing the recorded size, so the view alone could not reveal it.
    EXPECT_EQ(std::string_view(late.standardOutput.data(), 10),
              std::string_view("done\n\0\0\0\0\0", 10))
        << "the late write is refused, not only left out";
    EXPECT_FALSE(late.standardOutput.reserve(1u << 20));  // a mapped file's room is its own
}

// The variables it names are withheld, every other is passed on as it is (an empty value,
// an "=" in the value, a name that merely starts like a withheld one).
TEST(Process, WithheldVariablesAreNotPassedOn) {
    TempDir d;
    ScopedEnv secret("MD_TEST_SECRET", "s3cret"), other("MD_TEST_SECRET_NOT", "a=b"),
        empty("MD_TEST_EMPTY", "");
    auto path = d.write("env.sh", "#!/bin/sh\nexec env\n", true);
    auto out =
        run(path, {}, {.withheld = [](std::string_view name) { return name == "MD_TEST_SECRET"; }});
    ASSERT_TRUE(out.success()) << out.description;
    const std::string env = "\n" + out.output;  // every variable starts a line
    EXPECT_EQ(env.find("s3cret"), std::string::npos) << env;
    EXPECT_NE(env.find("\nMD_TEST_SECRET_NOT=a=b\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nMD_TEST_EMPTY=\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nPATH="), std::string::npos) << env;
    EXPECT_NE(("\n" + run(path, {}).output).find("\nMD_TEST_SECRET=s3cret\n"), std::string::npos);
}

TEST(Process, StartFailureIsItsOwnOutcome) {
    TempDir d;
    // The file opens with the ELF magic but has no valid header after it, so the kernel refuses to
    // execute it. The literal is split because the E would otherwise be read as one more hex digit
    // of the escape.
    auto path = d.write("broken",
                        "\x7f"
                        "ELFgarbage",
                        true);
    auto out = run(path, {});
    EXPECT_EQ(out.kind, Outcome::Kind::StartFailed);
    EXPECT_FALSE(out.success());
    EXPECT_NE(out.description.find(path), std::string::npos) << out.description;
}

}  // namespace
}  // namespace meshdeck::process
