/*
 * Checks which strings count as links that may be opened, then that the processes started for them
 * do not linger. The first test runs the filter over a table and leaves opening disabled. The
 * second puts its own xdg-open script first on PATH, enables opening just for three links, and
 * polls /proc until no zombie child remains. PATH belongs to the whole process, so it is put back
 * before the polling starts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/system/system.h"

using namespace gh;

TEST(OpenUrl, OnlyPlainWebAddressesPass) {
    SetLogEcho(false);
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://store.example.com/app/grinhouse", true},
        {"HTTP://example.com/a?b=c&d=e", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"https://x.com/$(reboot)", true},  // harmless: never reaches a shell
        {"-https://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
    SetUrlOpeningEnabled(false);
    EXPECT_TRUE(OpenUrl("https://example.com"));
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
}

namespace {

// Zombie children of this process (state Z with our pid as parent).
int ZombieChildren() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "stat");
        std::string stat;
        // A process may end between the listing and the read, and some entries have no stat file.
        if (!in || !std::getline(in, stat)) continue;
        // The command name sits in parentheses and may itself hold ')', so the search runs from
        // the right: "12 (a) b) Z 7" leaves "Z 7" after the two skipped characters.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        n += state == 'Z' && ppid == ::getpid();
    }
    return n;
}

// Every opener started for a link is reaped when it ends, not when the game quits.
TEST(OpenUrl, OpenersAreReapedWhenTheyEnd) {
    auto bin = std::filesystem::temp_directory_path() / ("gh_opener_" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nexit 0\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    SetUrlOpeningEnabled(true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(OpenUrl("https://example.com/" + std::to_string(i)));
    SetUrlOpeningEnabled(false);
    ::setenv("PATH", oldPath.c_str(), 1);
    int zombies = -1;
    // Starting from -1 forces at least one count; 100 polls of 50 ms give up after about five
    // seconds.
    for (int tries = 0; tries < 100 && zombies != 0; ++tries) {
        ::usleep(50000);  // the openers end within moments; poll until they are gone
        zombies = ZombieChildren();
    }
    EXPECT_EQ(zombies, 0);
    std::filesystem::remove_all(bin);
}

}  // namespace
