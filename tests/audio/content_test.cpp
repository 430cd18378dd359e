// The game's sound content: every clip in content/audio is named by a scene or a template, and
// every clip they name is there. Read from the content itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace gh {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SoundContent, EveryCommittedClipIsNamedAndEveryNamedClipIsCommitted) {
    const fs::path content = GH_TEST_CONTENT_DIR;
    std::set<std::string> committed, named;
    for (const auto& e : fs::directory_iterator(content / "audio"))
        if (e.path().extension() == ".ogg" || e.path().extension() == ".wav")
            committed.insert("audio/" + e.path().filename().string());
    // Scenes, templates and level sources are where behaviours get their clips.
    const std::regex clip("audio/[A-Za-z0-9_]+\\.(ogg|wav)");
    std::map<std::string, std::string> where;
    for (const auto& e : fs::recursive_directory_iterator(content)) {
        if (!e.is_regular_file() || e.path().parent_path() == content / "audio") continue;
        const std::string t = Text(e.path());
        for (std::sregex_iterator m(t.begin(), t.end(), clip), end; m != end; ++m) {
            named.insert(m->str());
            where.emplace(m->str(), fs::relative(e.path(), content).string());
        }
    }
    ASSERT_FALSE(committed.empty());
    for (const auto& c : committed) EXPECT_TRUE(named.count(c)) << c << " is committed but nothing plays it";
    for (const auto& n : named) EXPECT_TRUE(committed.count(n)) << where[n] << " names " << n << ", which is missing";
}

}  // namespace
}  // namespace gh
