#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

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
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path() << " was left behind";
}

// A writer killed mid-write leaves its temporary file behind; the next start removes those whose
// writer is gone or that are old, and never another game's write in flight or someone else's file.
TEST_F(StoreTest, StaleTemporaryFilesGoAtTheNextStart) {
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string me = std::to_string(::getpid()), gone = std::to_string(dead);
    struct Case {
        std::string name;
        bool old, folder, stays;
    };
    const Case cases[] = {
        {"prefs.json.tmp-" + gone + "-a1B2c3", false, false, false},  // its writer was killed
        {"prefs.json.tmp-" + me + "-d4E5f6", false, false, true},     // a live writer's
        {"prefs.json.tmp-" + me + "-g7H8i9", true, false, false},     // live pid, but far too old
        {"prefs.json.tmp-j1K2l3", false, false, true},                // no pid: only age tells
        {"prefs.json.tmp-m4N5o6", true, false, false},
        {"other.json.tmp-" + gone + "-p7Q8r9", true, false, true},    // another file's
        {"prefs.json.tmp-" + gone + "-s1T2u3", true, true, true},     // a folder is not ours to remove
        {"prefs.json.tmpfile", true, false, true},
    };
    for (const Case& c : cases) {
        fs::path p = dir / c.name;
        if (c.folder) fs::create_directory(p);
        else std::ofstream(p) << "{";
        if (c.old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    }
    fs::create_symlink(dir / "prefs.json.tmp-j1K2l3", dir / ("prefs.json.tmp-" + gone + "-v4W5x6"));
    PersistentStore s;
    s.Open(path);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir / ("prefs.json.tmp-" + gone + "-v4W5x6")));
    EXPECT_TRUE(s.SetAsidePath().empty());
}

// What the store finds at its path when that is not a settings file it may read: the game runs on
// defaults, says why, and neither moves nor overwrites what is there.
TEST_F(StoreTest, WhatCannotBeReadIsLeftAloneAndNeverWritten) {
    PersistentStore good;
    good.Open(path);
    good.SetInt("CompletedLevels", 6);
    std::string valid = good.Serialize();
    std::string newer = valid;
    newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 7");
    struct Case {
        const char* name;
        std::function<void()> make;
        int expectCompleted;  // what the run reads (a newer file's values are used)
    };
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 0},
        {"folder", [&] { fs::create_directories(path); }, 0},
        {"device through a link", [&] { fs::create_symlink("/dev/zero", path); }, 0},
        {"too large", [&] { std::ofstream(path) << std::string(PersistentStore::kMaxFileBytes + 1, ' '); }, 0},
        {"newer version", [&] { std::ofstream(path) << newer; }, 6},
        {"no permission", [&] {
             std::ofstream(path) << valid;
             fs::permissions(path, fs::perms::none);
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "no permission" && ::geteuid() == 0) continue;  // root reads anyway
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        PersistentStore s;
        s.Open(path);  // returns at once: a FIFO is never opened for reading
        EXPECT_TRUE(s.ReadOnly());
        EXPECT_TRUE(s.SetAsidePath().empty());
        EXPECT_EQ(s.GetInt("CompletedLevels"), c.expectCompleted);
        s.SetInt("CompletedLevels", 9);
        EXPECT_FALSE(s.Flush());
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing set aside or left";
        if (std::string(c.name) == "newer version") {
            std::ifstream in(path);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), newer);
        }
    }
}

// A link at the path is read through and stays a link; a link planted at a temporary name is
// never followed; the folder the store makes is private whatever the umask.
TEST_F(StoreTest, WritesGoThroughNoPlantedLinkAndStayPrivate) {
    fs::path real = dir / "elsewhere" / "prefs.json";
    {
        PersistentStore s;
        s.Open(real.string());
        s.SetInt("CompletedLevels", 4);
        mode_t old = ::umask(0);
        ASSERT_TRUE(s.Flush());
        ::umask(old);
    }
    EXPECT_EQ(fs::status(real.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    fs::create_symlink(real, path);
    fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, path + ".tmp");
    PersistentStore s;
    s.Open(path);
    EXPECT_EQ(s.GetInt("CompletedLevels"), 4);
    s.SetInt("CompletedLevels", 5);
    ASSERT_TRUE(s.Flush());
    EXPECT_TRUE(fs::is_symlink(path));
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep me");
    PersistentStore again;
    again.Open(real.string());
    EXPECT_EQ(again.GetInt("CompletedLevels"), 5);
}

// Two games on one settings file: every write has a temporary file of its own, so the file is
// always one whole write of one of them.
TEST_F(StoreTest, TwoWritersNeverTearTheFile) {
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            PersistentStore s;
            s.Open(path);
            for (int i = 0;; ++i) {
                s.SetInt("writer", w);
                s.SetFloat("f", float(i));
                s.SetInt(std::string(size_t(i % 300), 'k'), i);  // the size changes every write
                s.Flush();
            }
        }
    }
    int parsed = 0;
    for (int i = 0; i < 300; ++i) {
        usleep(1000);
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), {});
        PersistentStore probe;
        std::string why;
        EXPECT_TRUE(probe.Parse(text, &why)) << why;
        ++parsed;
    }
    for (pid_t p : writers) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    EXPECT_GT(parsed, 0);
}

// Keys and value types of another version survive a run of this one; values the file cannot
// hold never reach it, and what is written always reads back.
TEST_F(StoreTest, UnknownValuesAreKeptAndOnlyWhatReadsBackIsWritten) {
    PersistentStore seed;
    seed.SetInt("CompletedLevels", 6);
    std::string text = seed.Serialize();
    // Add a value of an unknown type and an unknown top-level key, with a matching checksum.
    auto doc = nlohmann::json::parse(text);
    doc["values"]["Nickname"] = {{"string", "Pip"}};
    doc["cloud"] = {{"slot", 2}};
    std::string canonical = doc["values"].dump();
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : canonical) h = (h ^ c) * 1099511628211ull;
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(h));
    doc["checksum"] = sum;
    std::ofstream(path) << doc.dump(2);

    PersistentStore s;
    s.Open(path);
    EXPECT_FALSE(s.ReadOnly());
    EXPECT_EQ(s.GetInt("CompletedLevels"), 6);
    s.SetFloat("Sensitivity", std::numeric_limits<float>::infinity());
    s.SetFloat("Volume", 0.5f);
    s.SetFloat("Volume", std::nanf(""));  // refused: the old value stays
    ASSERT_TRUE(s.Flush());
    PersistentStore again;
    again.Open(path);
    EXPECT_TRUE(again.SetAsidePath().empty());
    EXPECT_EQ(again.GetFloat("Sensitivity"), FLT_MAX);
    EXPECT_EQ(again.GetFloat("Volume"), 0.5f);
    auto written = nlohmann::json::parse(again.Serialize());
    EXPECT_EQ(written["values"]["Nickname"], (nlohmann::json{{"string", "Pip"}}));
    EXPECT_EQ(written["cloud"]["slot"], 2);

    for (const char* bad : {R"({"int": 99999999999})", R"({"float": 1e39})", R"({"int": 1.5})"}) {
        nlohmann::json d = nlohmann::json::parse(again.Serialize());
        d["values"]["X"] = nlohmann::json::parse(bad);
        PersistentStore p;
        EXPECT_FALSE(p.Parse(d.dump())) << bad;
    }
}

}  // namespace
