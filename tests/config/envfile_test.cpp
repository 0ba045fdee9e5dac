#include "config/envfile.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace meshdeck {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(ConfigPath, FollowsXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string cf, um;
    } cases[] = {
        {"/tmp/cfg/", "/home/ops", "/tmp/cfg/meshdeck/cloudflare.env",
         "/tmp/cfg/meshdeck/umami.env"},
        {std::nullopt, "/home/ops", "/home/ops/.config/meshdeck/cloudflare.env",
         "/home/ops/.config/meshdeck/umami.env"},
        {"", "/home/ops//x/../", "/home/ops/.config/meshdeck/cloudflare.env",
         "/home/ops/.config/meshdeck/umami.env"},
        {"rel/./cfg", std::nullopt, "rel/cfg/meshdeck/cloudflare.env",
         "rel/cfg/meshdeck/umami.env"},
        {"~/cfg", "/home/ops", "~/cfg/meshdeck/cloudflare.env", "~/cfg/meshdeck/umami.env"},
        {"", "", "", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(cloudflareConfigPath(), c.cf);
        EXPECT_EQ(umamiConfigPath(), c.um);
    }
}

TEST(EnvFile, FirstTokenReader) {
    struct Case {
        const char* name;
        std::string content;
        std::string want;
    } cases[] = {
        {"only noise", "\n# comment\n   # indented\nno equals sign\n", ""},
        {"empty value passed over", "CF_API_TOKEN=\ntoken=abc\n", "abc"},
        {"file order decides", "API_TOKEN=first\nCLOUDFLARE_API_TOKEN=second\n", "first"},
        {"keys are case-sensitive", "cf_api_token=x\nTOKEN=y\n", ""},
        {"equals stays in value", "token=a=b==\n", "a=b=="},
        {"blanks and single quotes", "  token =  ' tok en '  \n", " tok en "},
        {"two quotes only is empty", "token=''\nAPI_TOKEN=\"\"\nCF_API_TOKEN=z", "z"},
        {"mixed quotes at both ends", "token=\"'abc\"\"'\n", "abc"},
        {"quote at one end", "token=abc\"\n", "abc"},
        {"CR LF", "# c\r\ntoken=crlf\r\n", "crlf"},
        {"unicode blanks", "\u00a0token\u00a0=\u3000v\u3000\n", "v"},
        {"export is part of key", "export token=x\n", ""},
        {"no trailing newline", "token=last", "last"},
        {"NUL bytes are just bytes", std::string("a\0b=1\ntoken=t\0k\n", 16),
         std::string("t\0k", 3)},
        {"inline hash is value", "token=abc # not a comment\n", "abc # not a comment"},
    };
    TempDir d;
    for (const auto& c : cases) {
        auto [token, err] = readTokenFromEnvFile(d.write("f.env", c.content));
        EXPECT_EQ(token, c.want) << c.name;
        EXPECT_FALSE(err) << c.name;
    }
}

TEST(EnvFile, LongLinesAndUnreadableFiles) {
    TempDir d;
    std::string longLine = "x=" + std::string(70000, 'a') + "\n";
    auto after = readTokenFromEnvFile(d.write("after.env", "token=t1\n" + longLine));
    EXPECT_EQ(after.first, "t1");
    EXPECT_FALSE(after.second);

    auto before = readTokenFromEnvFile(d.write("before.env", longLine + "token=t1\n"));
    EXPECT_EQ(before.first, "");
    ASSERT_TRUE(before.second);

    // 65,535 bytes fit; one more does not.
    std::string fits = "token=" + std::string(65535 - 6, 'v');
    EXPECT_EQ(readTokenFromEnvFile(d.write("fits.env", fits + "\n")).first.size(), 65529u);
    EXPECT_TRUE(readTokenFromEnvFile(d.write("over.env", fits + "v\n")).second);
    // The CR of a CR LF line end is not part of the line, whichever read it falls into.
    EXPECT_EQ(readTokenFromEnvFile(d.write("crlf.env", fits + "\r\n")).first.size(), 65529u);
    EXPECT_TRUE(readTokenFromEnvFile(d.write("crlf-over.env", fits + "v\r\n")).second);

    std::string megabyte(1 << 20, 'm');
    auto huge = readEnvFileMap(d.write("huge.env", "A=1\n" + megabyte));
    EXPECT_EQ(huge.first, (std::map<std::string, std::string>{{"A", "1"}}));
    EXPECT_TRUE(huge.second);

    auto missing = readTokenFromEnvFile(d.file("nope.env"));
    EXPECT_EQ(missing.first, "");
    EXPECT_TRUE(missing.second);
    EXPECT_TRUE(readTokenFromEnvFile("").second);
    auto dir = readEnvFileMap(d.path());
    EXPECT_TRUE(dir.first.empty());
    ASSERT_TRUE(dir.second);
    EXPECT_NE(dir.second->text.find("directory"), std::string::npos) << dir.second->text;
}

TEST(EnvFile, MapReader) {
    TempDir d;
    auto [m, err] = readEnvFileMap(d.write(
        "u.env", "A=1\r\nA=2\nB=\n=orphan\n# C=3\nnoeq\n UMAMI_BASE_URL = 'https://x/' \n"));
    EXPECT_FALSE(err);
    EXPECT_EQ(m, (std::map<std::string, std::string>{
                     {"A", "2"}, {"B", ""}, {"", "orphan"}, {"UMAMI_BASE_URL", "https://x/"}}));
    auto noise = readEnvFileMap(d.write("n.env", "\n#x\n  #y\nnothing\n"));
    EXPECT_TRUE(noise.first.empty());
    EXPECT_FALSE(noise.second);
    auto bom = readEnvFileMap(d.write("bom.env", "\xef\xbb\xbfK=v\n"));
    EXPECT_EQ(bom.first.count("K"), 0u);
}

}  // namespace
}  // namespace meshdeck
