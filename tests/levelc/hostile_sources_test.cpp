// The level builder on sources made to hurt: a message with file and line and exit status 1,
// never an abort, a hang or a scene with nulls in it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The status stays -1 unless the tool ended by a normal exit, which keeps a crash apart from the 1
// of a refusal. The text holds standard output and standard error mixed.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs through the shell. The folder is quoted but args is not, so a path with a space in args
// would be split into two arguments.
ToolRun Levelc(const std::string& args, const std::string& cwd = "") {
    std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + std::string(GH_LEVELC_BINARY) + " " + args + " 2>&1";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    // Reads until the output is closed, so that pclose then collects the status of a tool that was
    // not cut off in mid-write.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct LevelcTest : ::testing::Test {
    // The process id keeps two test runs at the same time from deleting each other's files.
    fs::path dir = fs::temp_directory_path() / ("gh_levelc_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(LevelcTest, HostileSourcesAreRefusedWithFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"not_utf8.level", "not_utf8.level:2: the line is not UTF-8 text"},
        {"far_room.level", "far_room.level:2: x -1e30 is out of range"},
        {"nan_door.level", "nan_door.level:4: option \"width\" takes a number, not \"nan\""},
        {"huge_number.level", "huge_number.level:2: width 100000 is out of range"},
        {"huge_room.level", "huge_room.level:2: a room may be at most 200 m wide and deep"},
        {"error_flood.level", "... and 44 more problem(s)"},
    };
    for (auto& [file, says] : cases) {
        SCOPED_TRACE(file);
        std::string source = std::string(GH_TEST_FIXTURES_DIR) + "/hostile/" + file;
        std::string out = (dir / "out.json").string();
        ToolRun r = Levelc(source + " " + out + " --plan " + (dir / "plan.png").string() + " --content " GH_TEST_CONTENT_DIR);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(says), std::string::npos) << r.out.substr(0, 2000);
        // A refused source must not leave even a partial scene behind.
        EXPECT_FALSE(fs::exists(out));
    }
}

// An output path without a folder is written in the working folder; the scene states its level.
TEST_F(LevelcTest, AnOutputPathWithoutAFolderIsWrittenWhereWeAre) {
    std::string source = std::string(GH_TEST_CONTENT_DIR) + "/levels/1.level";
    // The tool starts in dir, so the bare names one.json and one.png land there. The source path
    // has to be absolute to be found after the cd.
    ToolRun r = Levelc(source + " one.json --plan one.png --content " GH_TEST_CONTENT_DIR, dir.string());
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(dir / "one.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"level\":1"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "one.png"));
}

}  // namespace
