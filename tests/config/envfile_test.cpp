/*
 * Covers where the credential files are looked for and how they are read. The paths depend on two
 * environment variables. Of the two readers, one answers the first usable token and the other a
 * map of all pairs; both refuse the same kinds of file, with the same words. A separate function
 * warns of permissions that are too open.
 */
#include "config/envfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"

namespace meshdeck {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(ConfigPath, FollowsXdgConfigHomeThenHome) {
    // An empty XDG_CONFIG_HOME counts as unset, and HOME is then used. Paths are cleaned, so
    // "/home/ops//x/../" becomes "/home/ops", but a relative path stays relative and "~" is not
    // expanded. With neither variable the path is empty.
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
    // Blanks around the value go first, then quotes of either kind at either end, paired or not;
    // blanks inside the quotes stay. A value that is empty after this is passed over and the
    // search goes on. The NUL case gives its length, 16, because a plain literal would end at the
    // first NUL.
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
        auto token = readTokenFromEnvFile(d.write("f.env", c.content));
        // A file without a token is a success with an empty string, not an error.
        ASSERT_TRUE(token.ok()) << c.name;
        EXPECT_EQ(*token, c.want) << c.name;
    }
}

TEST(EnvFile, LongLinesAndUnreadableFiles) {
    TempDir d;
    // 65,535 bytes fit; one more does not.
    std::string fits = "token=" + std::string(65535 - 6, 'v');
    // "token=" takes 6 of the 65,535 bytes, which leaves 65,529 for the value.
    EXPECT_EQ(readTokenFromEnvFile(d.write("fits.env", fits + "\n"))->size(), 65529u);
    auto over = readTokenFromEnvFile(d.write("over.env", fits + "v"));
    ASSERT_FALSE(over.ok());
    EXPECT_NE(over.errorText().find("line too long"), std::string::npos) << over.errorText();
    // The CR of a CR LF line end is not part of the line.
    std::string almost = fits.substr(0, fits.size() - 1);
    // This line has 65,534 bytes and the CR makes 65,535. The value must come back without the CR.
    EXPECT_EQ(*readTokenFromEnvFile(d.write("crlf.env", almost + "\r\n")), almost.substr(6));

    EXPECT_FALSE(readTokenFromEnvFile(d.file("nope.env")).ok());
    EXPECT_FALSE(readTokenFromEnvFile("").ok());
}

TEST(EnvFile, OnlyASmallRegularFileIsRead) {
    TempDir d;
    std::string fifo = d.file("fifo.env");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody writes: opening it must not block
    std::string device = d.file("random.env");
    // The link is followed to the device, while the error names the path that was asked for.
    ASSERT_EQ(symlink("/dev/urandom", device.c_str()), 0);
    // The token stands in the first line, yet the size alone refuses the file.
    std::string large = d.write("large.env", "token=t1\nA=1\n" + std::string(64 * 1024, '#'));
    struct Case {
        std::string path, want;
    } cases[] = {
        {fifo, fifo + " is not a regular file"},
        {device, device + " is not a regular file"},
        {d.path(), d.path() + " is not a regular file"},
        {large, large + " is larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        auto token = readTokenFromEnvFile(c.path);
        ASSERT_FALSE(token.ok()) << c.path;  // nothing from a file that is refused
        EXPECT_EQ(token.errorText(), c.want);
        auto map = readEnvFileMap(c.path);
        ASSERT_FALSE(map.ok()) << c.path;
        EXPECT_EQ(map.errorText(), c.want);
    }
    // 64 KiB exactly is still read.
    std::string edge = d.write("edge.env", "token=t1\n" + std::string(64 * 1024 - 9, '#'));
    // The first line takes 9 bytes with its newline, so the file is exactly 65,536; its second
    // line, at 65,527, is also within the line limit.
    EXPECT_EQ(*readTokenFromEnvFile(edge), "t1");
}

TEST(EnvFile, AFileOthersCanReadIsNamedWithItsFix) {
    TempDir d;
    std::string path = d.write("cloudflare.env", "token=t1\n");
    for (mode_t mode : {0600, 0400}) {
        chmod(path.c_str(), mode);
        EXPECT_EQ(exposedFileWarning(path), "") << std::oct << mode;
    }
    // One bit for the group or for others is enough to warn.
    for (mode_t mode : {0640, 0604, 0644, 0660}) {
        chmod(path.c_str(), mode);
        EXPECT_EQ(exposedFileWarning(path), path + " can be read by other users: chmod 600 " + path)
            << std::oct << mode;
    }
    EXPECT_EQ(exposedFileWarning(d.file("missing.env")), "");
}

TEST(EnvFile, MapReader) {
    TempDir d;
    auto m = readEnvFileMap(d.write(
        "u.env", "A=1\r\nA=2\nB=\n=orphan\n# C=3\nnoeq\n UMAMI_BASE_URL = 'https://x/' \n"));
    ASSERT_TRUE(m.ok()) << m.errorText();
    // Here the last A wins, unlike the token reader, where the first value counts. Empty values
    // and even an empty key are kept.
    EXPECT_EQ(*m, (std::map<std::string, std::string>{
                      {"A", "2"}, {"B", ""}, {"", "orphan"}, {"UMAMI_BASE_URL", "https://x/"}}));
    auto noise = readEnvFileMap(d.write("n.env", "\n#x\n  #y\nnothing\n"));
    ASSERT_TRUE(noise.ok());
    EXPECT_TRUE(noise->empty());
    auto bom = readEnvFileMap(d.write("bom.env", "\xef\xbb\xbfK=v\n"));
    // A byte order mark is not removed; it becomes part of the first key.
    EXPECT_EQ(bom->count("K"), 0u);
}

}  // namespace
}  // namespace meshdeck
