#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/store.h"
#include "test_support.h"

using namespace gh;
namespace fs = std::filesystem;

namespace {

struct StoreTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("gh_store_test_" + std::to_string(::getpid()));
    std::string path = (dir / "prefs.json").string();
    void SetUp() override {
        SetLogEcho(false);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(StoreTest, MissingKeysAndKeysOfTheOtherTypeReadZero) {
    PersistentStore s;
    s.Open(path);
    EXPECT_EQ(s.GetInt("CompletedLevels"), 0);
    EXPECT_EQ(s.GetFloat("Volume"), 0.0f);
    s.SetFloat("Volume", 0.5f);
    EXPECT_EQ(s.GetInt("Volume"), 0);
    s.SetInt("Language", 3);
    EXPECT_EQ(s.GetFloat("Language"), 0.0f);
    ASSERT_TRUE(s.Flush());
    PersistentStore again;
    again.Open(path);
    EXPECT_EQ(again.GetFloat("Volume"), 0.5f);
    EXPECT_EQ(again.GetInt("Language"), 3);
}

TEST_F(StoreTest, FlushesOnlyAFewSecondsAfterAChange) {
    PersistentStore s;
    s.Open(path);
    s.SetFloat("MusicVolume", 0.7f);
    s.Tick(10.0);
    s.Tick(11.0);
    EXPECT_FALSE(fs::exists(path));
    s.Tick(13.5);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(s.Dirty());
    s.SetFloat("MusicVolume", 0.7f);  // the same value every frame is no change
    EXPECT_FALSE(s.Dirty());
}

TEST_F(StoreTest, BrokenFilesAreSetAsideAndTheGameStartsFresh) {
    struct Case {
        const char* name;
        std::string text;
    };
    PersistentStore good;
    good.Open(path);
    good.SetInt("CompletedLevels", 5);
    std::string valid = good.Serialize();
    std::string edited = valid;
    edited.replace(edited.find("5"), 1, "9");  // the checksum no longer matches
    const Case cases[] = {
        {"garbage", "\x01\x02 not json at all"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"edited", edited},
        {"empty", ""},
        {"wrong types", R"({"format":"grinhouse-prefs","version":1,"values":{"a":{"int":"x"}},"checksum":"0"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(path, std::ios::binary) << c.text;
        PersistentStore s;
        s.Open(path);
        EXPECT_EQ(s.GetInt("CompletedLevels"), 0);
        EXPECT_FALSE(s.SetAsidePath().empty());
        EXPECT_TRUE(fs::exists(s.SetAsidePath()));
        EXPECT_FALSE(fs::exists(path));
        s.SetInt("1stTimeInGame", 1);
        EXPECT_TRUE(s.Flush());
        PersistentStore again;
        again.Open(path);
        EXPECT_EQ(again.GetInt("1stTimeInGame"), 1);
    }
}

// A child process writes and flushes as fast as it can and is killed at random moments; the
// file it leaves must always open cleanly with a value it had written.
TEST_F(StoreTest, AKilledWriterNeverLeavesABrokenFile) {
    int lastSeen = -1;
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            PersistentStore s;
            s.Open(path);
            for (int i = s.GetInt("n") + 1;; ++i) {
                s.SetInt("n", i);
                s.SetFloat("f", float(i) * 0.5f);
                s.Flush();
            }
        }
        usleep(useconds_t(2000 + (round * 7919) % 15000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        PersistentStore s;
        s.Open(path);
        EXPECT_TRUE(s.SetAsidePath().empty()) << "round " << round;
        int n = s.GetInt("n");
        EXPECT_GE(n, lastSeen);
        if (n > 0) EXPECT_EQ(s.GetFloat("f"), float(n) * 0.5f);
        lastSeen = n;
    }
    EXPECT_GT(lastSeen, 0);
}

}  // namespace
