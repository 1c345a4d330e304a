// The command line: the version, each verb's options (offered only where they act), and bad
// input, which is exit status 2 with what was wrong and the usage of the verb it was given to.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"

namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome patrol(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("patrol")};
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out;
    const int status = app::Main(static_cast<int>(argv.size()), argv.data(), out);
    return {status, out.str()};
}

TEST(Cli, VersionAndHelpNameTheVerbToPlay) {
    Outcome r = patrol({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string("patrol ") + app::Version() + "\n");
    EXPECT_EQ(std::string(app::Version()).find_first_not_of("0123456789."), std::string::npos);

    r = patrol({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("To play it: patrol window"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("play itself"), std::string::npos) << r.output;

    r = patrol({"run", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: patrol run"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("default: a new temporary folder"), std::string::npos) << r.output;
}

TEST(Cli, BadInputIsStatusTwoWithTheVerbsUsage) {
    const struct {
        std::vector<std::string> args;
        const char* says;   // what was wrong
        const char* usage;  // whose usage follows
    } cases[] = {
        {{"--no-such-option"}, "--no-such-option", "Usage: patrol [OPTIONS] SUBCOMMAND"},
        {{"no-such-verb"}, "no-such-verb", "Usage: patrol [OPTIONS] SUBCOMMAND"},
        {{"play", "--no-such-option"}, "--no-such-option", "Usage: patrol play"},
        {{"window", "--levle", "2"}, "--levle", "Usage: patrol window"},
        {{"run"}, "SCENARIO is required", "Usage: patrol run"},
        // Options offered only where they act: nothing is kept by these verbs.
        {{"lint", "--fresh"}, "--fresh", "Usage: patrol lint"},
        {{"scenes", "--data-dir", "x"}, "--data-dir", "Usage: patrol scenes"},
        {{"dump", "Splash", "--fresh"}, "--fresh", "Usage: patrol dump"},
        // A new temporary folder and a named one at once: refused by every verb that plays.
        {{"play", "--fresh", "--data-dir", "x"}, "excludes", "Usage: patrol play"},
        {{"run", "x.json", "--fresh", "--data-dir", "x"}, "excludes", "Usage: patrol run"},
        {{"window", "--fresh", "--data-dir", "x"}, "excludes", "Usage: patrol window"},
        // The window's options need the window.
        {{"run", "x.json", "--size", "800x600"}, "requires --window", "Usage: patrol run"},
        {{"run", "x.json", "--screenshots", "d"}, "requires --window", "Usage: patrol run"},
        {{"play", "--level", "11"}, "--level", "Usage: patrol play"},
    };
    for (const auto& c : cases) {
        const Outcome r = patrol(c.args);
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << shown << r.output;
        const size_t says = r.output.find(c.says), usage = r.output.find(c.usage);
        EXPECT_NE(says, std::string::npos) << shown << r.output;
        EXPECT_NE(usage, std::string::npos) << shown << r.output;
        EXPECT_LT(says, usage) << shown << r.output;
    }
}

TEST(Cli, EverySizeOptionTakesTheSameSizes) {
    const char* kRange = "--size: expected WxH with sides from 16 to 16384";
    for (const char* bad : {"1920", "x1080", "15x100", "100x16385", "0x10", "19a0x1080",
                            "1920x1080x2", "-20x30", "1920 x1080"}) {
        for (std::vector<std::string> args : {
                 std::vector<std::string>{"layout", "MainMenu", "--size", bad},
                 std::vector<std::string>{"window", "--size", bad},
                 std::vector<std::string>{"run", "x.json", "--window", "--size", bad},
             }) {
            const Outcome r = patrol(args);
            EXPECT_EQ(r.status, 2) << bad << " " << args[0];
            EXPECT_EQ(r.output, std::string(kRange) + ", such as 1920x1080, found '" + bad + "'\n")
                << args[0];
        }
    }
    // The smallest and the largest sides are taken.
    for (const char* good : {"16x16", "16384x16"}) {
        const Outcome r = patrol({"layout", "Splash", "--size", good});
        EXPECT_EQ(r.status, 0) << good << r.output;
    }
}

}  // namespace
