/*
 * Checks loading scenes from JSON: building objects, linking references, refusing faulty files and
 * switching between scenes. Tests write small files into a temporary folder, or take hostile ones
 * from the fixtures, and load them in a headless Engine. LoadSceneFile and LoadSceneNow act at
 * once and can fill a LoadReport, while LoadScene only leaves a request that a later RunFrame
 * carries out. A refused file must leave the world as it was, so the tests look at the objects as
 * well as at the report.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/world.h"
#include "test_support.h"

using namespace gh;
using gh::test::Recorder;

namespace {

// Has a field of each kind the tests load: object reference, component reference, list of
// references, whole number, decimal number and vector.
class Linker : public Behaviour {
public:
    ObjectRef target;
    Ref<Recorder> recorder;
    std::vector<ObjectRef> list;
    int count = 0;
    float speed = 1;
    Vec3 offset{0};
    // Not described to the loader, so only Call changes it; -1 means it was not called.
    int calledWith = -1;
    void Call(int v) { calledWith = v; }
    // The names given here are the ones scene files use. A key that matches none of them is
    // reported as "no such field".
    static void Describe(TypeBuilder<Linker>& t) {
        t.Field("target", &Linker::target).Field("recorder", &Linker::recorder).Field("list", &Linker::list)
            .Field("count", &Linker::count).Field("speed", &Linker::speed).Field("offset", &Linker::offset)
            .Op("Call", &Linker::Call);
    }
};

struct SceneTest : ::testing::Test {
    // The process id keeps test processes running side by side out of each other's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gh_scene_test_" + std::to_string(::getpid()));
    void SetUp() override {
        SetLogEcho(false);
        RegisterType<Recorder>("Recorder");
        RegisterType<Linker>("Linker");
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        auto p = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed to the loader.
        std::ofstream(p) << text;
        return p.string();
    }
};

// Logic refers to the nested, inactive Camera by id 3, and to the Recorder through its object's id
// 1 rather than its own id 2. The Door template also uses id 1, for its own root, so a mix-up with
// Player would show. A "set" key reads as child path, colon, component, dot, field:
// "Hinge:Linker.count" changes count on the Linker of the child Hinge.
const char* kGood = R"({
  "objects": [
    {"id": 1, "name": "Player", "tag": "Player", "position": [1, 2, 3],
     "components": [{"type": "Recorder", "id": 2, "label": "p"}],
     "children": [{"id": 3, "name": "Camera", "active": false}]},
    {"name": "Logic", "components": [{"type": "Linker", "target": 3, "recorder": {"ref": 1},
      "list": [1, 3, null], "count": 4, "speed": 2.5, "offset": [0, 1, 0]}]},
    {"name": "Door", "template": "Door", "position": [5, 0, 0], "set": {"Hinge:Linker.count": 9}}
  ],
  "templates": {
    "Door": {"name": "Door", "children": [{"name": "Hinge", "components": [{"type": "Linker", "target": 1}]}],
             "components": [], "id": 1}
  }
})";

// An instance that sets a reference field its template already fills gets its own references:
// the template's (still pending while the file loads) never land over them, also when the new
// list is longer than the old one and lives in new storage.
TEST_F(SceneTest, AnInstancesReferencesReplaceItsTemplates) {
    Engine engine(test::HeadlessOptions());
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(Write("override.json", R"({
      "objects": [
        {"id": 10, "name": "A"}, {"id": 11, "name": "B"},
        {"name": "Box", "template": "Box", "set": {":Linker.target": 11, ":Linker.list": [10, 11, 10, 11, 10]}},
        {"id": 12, "name": "C"}
      ],
      "templates": {"Box": {"id": 1, "name": "Box", "components": [{"type": "Linker", "target": 1, "list": [1]}]}}
    })"), {"override", 3}, &report)) << report.Text();
    Object *a = FindObject("A"), *b = FindObject("B");
    auto* linker = FindObject("Box")->Get<Linker>();
    EXPECT_EQ(linker->target.get(), b);
    // The template's list had one entry and the instance's has five. Nothing before the colon in
    // ":Linker.list" means the root of the instance.
    ASSERT_EQ(linker->list.size(), 5u);
    // The ids alternate 10, 11, 10, 11, 10, so even places hold A and odd places hold B.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(linker->list[i].get(), i % 2 ? b : a) << i;
}

TEST_F(SceneTest, LoadsObjectsReferencesAndTemplates) {
    Engine engine(test::HeadlessOptions());
    LoadReport report;
    ASSERT_TRUE(Scenes().LoadSceneFile(Write("good.json", kGood), {"good", 3}, &report)) << report.Text();
    Object* player = FindObject("Player");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->Tag(), "Player");
    EXPECT_EQ(player->Position(), Vec3(1, 2, 3));
    auto* linker = FindObject("Logic")->Get<Linker>();
    // The Camera is inactive, and a reference by id still reaches it.
    EXPECT_EQ(linker->target.get(), player->FindChild("Camera"));
    EXPECT_EQ(linker->recorder.get(), player->Get<Recorder>());
    // A null in the list keeps its place as an empty reference; dropping it would shift the
    // entries behind it.
    ASSERT_EQ(linker->list.size(), 3u);
    EXPECT_FALSE(linker->list[2]);
    EXPECT_EQ(linker->speed, 2.5f);
    Object* door = FindObject("Door");
    auto* hinge = door->FindChild("Hinge")->Get<Linker>();
    EXPECT_EQ(hinge->count, 9);
    EXPECT_EQ(hinge->target.get(), door);  // ids inside a template are its own
    EXPECT_EQ(Scenes().ActiveName(), "good");
    const OperationInfo* op = FindOperationOf(*linker, "Call");
    ASSERT_TRUE(op);
    // Operations take their argument as text and convert it to the parameter's type. Text that is
    // no number gives false, with no exception.
    EXPECT_TRUE(op->call(*linker, "12"));
    EXPECT_EQ(linker->calledWith, 12);
    EXPECT_FALSE(op->call(*linker, "twelve"));
}

TEST_F(SceneTest, ReportsEveryProblemWithFileObjectPathAndField) {
    Engine engine(test::HeadlessOptions());
    // A good scene has to be running first, so that the end of the test can tell whether the
    // refused one disturbed it.
    Scenes().LoadSceneFile(Write("good.json", kGood), {"good", 3});
    // Holds several independent mistakes at different depths. Loading must go on after each one,
    // so that a single attempt lists them all.
    const char* bad = R"({"objects": [
      {"name": "Root", "children": [{"name": "Leaf", "components": [
         {"type": "Linker", "speed": "fast", "target": 99, "nope": 1},
         {"type": "NoSuchType"}]}]},
      {"name": "Other", "layer": "NoSuchLayer", "position": [1, 2]}
    ]})";
    LoadReport report;
    std::string path = Write("bad.json", bad);
    EXPECT_FALSE(Scenes().LoadSceneFile(path, {"bad", 4}, &report));
    std::string text = report.Text();
    // The full form of a problem: file, object path from the root with slashes, then component and
    // field.
    EXPECT_NE(text.find(path + ": Root/Leaf: Linker.speed: expected a number"), std::string::npos) << text;
    EXPECT_NE(text.find("Root/Leaf: Linker.nope: no such field"), std::string::npos) << text;
    EXPECT_NE(text.find("Root/Leaf: NoSuchType: unknown component type"), std::string::npos) << text;
    EXPECT_NE(text.find("Other: unknown layer"), std::string::npos) << text;
    EXPECT_NE(text.find("Other: position: expected a list of 3 numbers"), std::string::npos) << text;
    EXPECT_NE(text.find("no object with id 99"), std::string::npos) << text;
    // The refused scene leaves the running one in place.
    EXPECT_EQ(Scenes().ActiveName(), "good");
    EXPECT_TRUE(FindObject("Player"));
    EXPECT_FALSE(FindObject("Root"));
}

TEST_F(SceneTest, ValuesOfTheWrongTypeAreReportedNotThrown) {
    Engine engine(test::HeadlessOptions());
    LoadReport report;
    // The object's name is a number and the template's name is an object, both where a string
    // belongs.
    std::string path = Write("types.json", R"({"objects": [{"name": 3, "template": "X"}],
                                            "templates": {"X": {"name": {"a": 1}}}})");
    EXPECT_FALSE(Scenes().LoadSceneFile(path, {"types", 1}, &report));
    EXPECT_NE(report.Text().find("\"name\" must be a string"), std::string::npos) << report.Text();
    PersistentStore store;
    // The settings store makes the same promise: unfit text gives false, and no exception leaves
    // Parse.
    EXPECT_FALSE(store.Parse(R"({"format": 7, "version": 1, "values": {}, "checksum": "x"})"));
}

// Scene files made to hurt: each is refused with its place and a message, quickly, and a flood of
// problems is cut to the first few with a count of the rest.
TEST_F(SceneTest, HostileFilesAreRefusedWithTheirPlace) {
    Engine engine(test::HeadlessOptions());
    // Each pair is a fixture file and a piece of text its report must contain. One engine serves
    // all the cases, so objects left by one file would also show up in the next.
    const std::pair<const char*, const char*> cases[] = {
        {"far_object.json", "Far: position: value 0 (20000) is out of range"},
        {"huge_scale.json", "Wall: scale: value 0: number 1e+30 is out of range"},
        {"huge_angle.json", "Spin: rotation: value 1: number 1e+300 is out of range"},
        {"int_from_huge_float.json", "L: Linker.count: whole number 1e+30 is out of range"},
        {"int_overflow.json", "L: Linker.count: whole number 99999999999 is out of range"},
        {"huge_float.json", "L: Linker.speed: number 1e+300 is out of range"},
        {"template_holds_itself.json", "more than 50000 objects"},
        {"bad_level_number.json", "\"level\" must be a whole number from 1 to 9999"},
        {"error_flood.json", "... and 180 more problem(s)"},
    };
    for (auto& [file, says] : cases) {
        // Adds the file name to any failure in this round of the loop.
        SCOPED_TRACE(file);
        LoadReport report;
        std::string path = std::string(GH_TEST_FIXTURES_DIR) + "/hostile/" + file;
        EXPECT_FALSE(Scenes().LoadSceneFile(path, {"hostile", 1}, &report));
        std::string text = report.Text();
        EXPECT_NE(text.find(says), std::string::npos) << text.substr(0, 2000);
        // Position 0 means that the report begins with the path.
        EXPECT_EQ(text.find(path), 0u) << "every problem names the file";
        // The extra entry is the closing line that counts the problems left out.
        EXPECT_LE(report.errors.size(), LoadReport::kMaxListed + 1);
        // No scene was loaded before, so objects found here could only come from the refused file.
        EXPECT_EQ(World::Get().Objects().size(), 0u) << "nothing of a refused scene stays";
    }
}

TEST_F(SceneTest, BrokenJsonNamesTheLine) {
    Engine engine(test::HeadlessOptions());
    LoadReport report;
    // The missing value stands after the second line break, hence the ":3:" looked for below.
    std::string path = Write("broken.json", "{\n  \"objects\": [\n    {\"name\": }\n  ]\n}\n");
    EXPECT_FALSE(Scenes().LoadSceneFile(path, {"broken", 1}, &report));
    EXPECT_NE(report.Text().find(path + ":3:"), std::string::npos) << report.Text();
}

TEST_F(SceneTest, LoadingReplacesTheSceneButKeepsKeptObjectsAndTellsListeners) {
    Engine engine(test::HeadlessOptions());
    std::string a = Write("a.json", R"({"objects": [{"name": "InA"}]})");
    std::string b = Write("b.json", R"({"objects": [{"name": "InB"}]})");
    std::filesystem::path content = dir;
    // The paths in the build list are relative to this root, so "a.json" is found in the test's
    // folder.
    SetContentRoot(content.string());
    Scenes().SetBuildList({{"A", "a.json"}, {"B", "b.json"}});
    ASSERT_TRUE(Scenes().LoadSceneNow("A"));
    Object* manager = CreateObject("Manager");
    // Manager is made by code while A is active and would otherwise go away with it.
    KeepAcrossLoads(manager);
    std::vector<std::string> unloaded;
    Scenes().AddUnloadListener([&](const SceneInfo& s) { unloaded.push_back(s.name); });
    // Scenes can be asked for by their place in the build list, counted from 0: 1 is B.
    Scenes().LoadScene(1);
    EXPECT_TRUE(FindObject("InA"));  // loads happen at the end of the frame
    engine.RunFrame(1.0f / 60);
    EXPECT_FALSE(FindObject("InA"));
    EXPECT_TRUE(FindObject("InB"));
    EXPECT_TRUE(FindObject("Manager"));
    EXPECT_EQ(Scenes().ActiveIndex(), 1);
    // The listener hears the name of the scene that goes, once, and nothing about the one that
    // comes.
    EXPECT_EQ(unloaded, (std::vector<std::string>{"A"}));
}

// The browser fetches a level when it is chosen: its load waits for the content, the old scene
// going on meanwhile, and happens in the first frame the content is there.
TEST_F(SceneTest, AGatedLoadWaitsForItsContentWhileTheOldSceneGoesOn) {
    Engine engine(test::HeadlessOptions());
    Write("a.json", R"({"objects": [{"name": "InA"}]})");
    Write("b.json", R"({"objects": [{"name": "InB"}]})");
    SetContentRoot(dir.string());
    Scenes().SetBuildList({{"A", "a.json"}, {"B", "b.json"}});
    ASSERT_TRUE(Scenes().LoadSceneNow("A"));
    bool arrived = false;
    std::vector<std::string> asked;
    // Called with the scene's name while a load is pending. Returning false leaves the load
    // pending and the old scene running; returning true lets it happen in that same frame.
    Scenes().SetContentGate([&](const std::string& name) {
        asked.push_back(name);
        return arrived;
    });
    Scenes().LoadScene("B");
    engine.RunFrame(1.0f / 60);
    engine.RunFrame(1.0f / 60);
    EXPECT_TRUE(FindObject("InA"));
    EXPECT_TRUE(Scenes().LoadPending());
    arrived = true;
    engine.RunFrame(1.0f / 60);
    // The gate holds references to locals of this test, so it is taken off before they go out of
    // scope.
    Scenes().SetContentGate(nullptr);
    EXPECT_FALSE(FindObject("InA"));
    EXPECT_TRUE(FindObject("InB"));
    // One question in each of the three frames: two refused, the third granted. A is missing
    // because it was loaded before the gate was set.
    EXPECT_EQ(asked, (std::vector<std::string>{"B", "B", "B"}));
}

}  // namespace
