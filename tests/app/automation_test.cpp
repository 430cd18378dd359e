// The automation interface end to end: the real binary, a fixture scene, a timeline, the events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation.h"
#include "app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Plays timelines into the real game binary as a child process and checks the JSON events it
// prints, its exit status and the files it leaves. Grinhouse runs one command and collects its
// standard output, which Lines turns into events. AutomationTest provides a temporary folder for
// timelines, scenes and preferences. Two tests stay inside this process instead: one calls
// ParseTimeline directly, the other drives a Runtime frame by frame to see the order of things
// within a frame.
struct ProcessRun {
    int status = -1;
    std::string out;
};

// The command goes through the shell, which splits args at spaces, so one string can carry many
// flags. Standard error is dropped, which leaves only standard output in the result. The status
// stays -1 when the command cannot be started.
ProcessRun Grinhouse(const std::string& args) {
    std::string cmd = std::string(GH_GAME_BINARY) + " " + args + " 2>/dev/null";
    ProcessRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the child, so files it wrote are complete when this returns. Its result is
    // a wait status, not the exit code; a child ended by a signal has no exit code and becomes -1,
    // which no test accepts as success.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every non-empty line has to be JSON. Json::parse throws on anything else, and the test then
// fails, so a stray print on standard output is noticed too.
std::vector<Json> Lines(const std::string& out) {
    std::vector<Json> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) v.push_back(Json::parse(line));
    return v;
}

struct AutomationTest : ::testing::Test {
    // The process id keeps test processes running side by side apart. Tests within one process
    // share this path, which is why TearDown removes the whole folder.
    fs::path dir = fs::temp_directory_path() / ("gh_app_test_" + std::to_string(::getpid()));
    std::string fixtures = GH_TEST_FIXTURES_DIR;
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // The fixed seed is what lets two runs be compared byte for byte. The limit of 5 seconds lies
    // beyond the timeline's own quit at 4, so a run that ends early was ended by the timeline.
    std::string Common() {
        return "--headless --scene-file " + fixtures + "/automation.json --input " + fixtures +
               "/automation.txt --events - --seconds 5 --seed 11 --prefs " + (dir / "prefs.json").string() +
               " --pref Volume=0.75";
    }
};

TEST_F(AutomationTest, TimelineDrivesTheGameAndTheEventsTellWhatHappened) {
    ProcessRun r = Grinhouse(Common());
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<Json> watch, refused, probes, prefs;
    bool quit = false, scene = false;
    for (const Json& e : Lines(r.out)) {
        // Each event carries both clocks, the frame number and its kind; the sorting below relies
        // on the kind being there.
        ASSERT_TRUE(e.contains("t") && e.contains("game") && e.contains("frame") && e.contains("kind")) << e;
        std::string k = e["kind"];
        if (k == "watch") watch.push_back(e);
        if (k == "input") refused.push_back(e);
        if (k == "probe") probes.push_back(e);
        if (k == "pref") prefs.push_back(e);
        quit |= k == "quit";
        scene |= k == "scene";
    }
    EXPECT_TRUE(scene);
    // An ASSERT, because the lines below index the first three entries and would read past the end
    // of a shorter list.
    ASSERT_EQ(watch.size(), 3u) << r.out;  // closed, opened by the button, closed by the call
    EXPECT_EQ(watch[0]["value"], false);
    EXPECT_EQ(watch[1]["value"], true);
    EXPECT_NEAR(watch[1]["t"].get<double>(), 0.5, 0.05);
    EXPECT_EQ(watch[2]["value"], false);
    // A line refused while the game runs is reported as an event with its line number, and the run
    // still exits with 0. A line that cannot be parsed stops the program with 2 instead, as the
    // bad-flags test shows.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["line"], 4);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]["value"]["name"], "Door");
    EXPECT_EQ(probes[1]["value"], true);
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_FLOAT_EQ(prefs[0]["value"].get<float>(), 0.75f);
    EXPECT_TRUE(quit);
    // The timeline quit at 4 s, before --seconds ran out.
    EXPECT_LT(Lines(r.out).back()["t"].get<double>(), 4.1);
}

TEST_F(AutomationTest, TheSameSeedAndTimelineReplayByteForByte) {
    ProcessRun a = Grinhouse(Common());
    // The first run may have left preferences behind. Without this the second run could start from
    // saved values while the first started from none, and the outputs might differ for that reason
    // alone.
    fs::remove(dir / "prefs.json");
    ProcessRun b = Grinhouse(Common());
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

TEST_F(AutomationTest, AGarbagePrefsFileIsSetAsideAndTheGameStarts) {
    std::ofstream(dir / "prefs.json") << "\x7f garbage {{{";
    ProcessRun r = Grinhouse(Common());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "prefs.json.broken"));
    // Only standard output is collected, so the notice has to arrive there, in the event stream,
    // and not just on standard error.
    EXPECT_NE(r.out.find("set aside"), std::string::npos);
}

TEST_F(AutomationTest, BadFlagsTimelinesAndScenesFailWithTheirPlace) {
    // The bad verb stands on the third line, after a good line and a remark. The last check
    // expects "bad.txt:3", which shows that remark lines are counted as well.
    std::ofstream(dir / "bad.txt") << "0 axis Vertical 1\n# fine\n1.0 fly away\n";
    std::ofstream(dir / "bad.json") << "{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Nope\"}]}]}";
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"--headless --no-such-flag", ""},
        {"--headless --seconds soon", ""},
        {"--headless --scene-file " + fixtures + "/automation.json --input " + (dir / "bad.txt").string(), ""},
        {"--headless --scene-file " + (dir / "bad.json").string(), ""},
        {"--headless --scene NoSuchScene", ""},
        // Hostile values: each would hang the run, pass silently or be cut; each names its flag.
        {"--headless --seconds nan", "--seconds must be 0 to 1e+07"},
        {"--headless --seconds 1e400", "--seconds must be"},
        {"--headless --frame-dt 1e-30 --seconds 1", "--frame-dt must be 0.0001 to 0.25"},
        {"--headless --at nan", "--at must be"},
        {"--headless --size 64x64junk", "--size takes WIDTHxHEIGHT"},
        {"--headless --seed 123456789012345678901234567890", "--seed takes a whole number"},
        {"--headless --input " + dir.string(), "--input: " + dir.string() + ": is a folder"},
        {"--headless --set nosuch.key=5", "--set: \"nosuch.key\" is not a setting"},
        {"--headless --set screen=5", "setting screen is a group of settings"},
        {"--headless --set http.maxBodyBytes=nan", "takes a finite number"},
        {"--headless --pref Sensitivity=1e40", "--pref Sensitivity takes a finite number"},
        {"--headless --pref Volume=inf", "--pref Volume takes a finite number"},
        {"--headless --pref Language=99999999999", "--pref Language takes a whole number from"},
    };
    for (auto& c : cases) {
        // Here standard error is merged into the output, since the refusal message is what is
        // being checked. All cases name the same preferences file, so its absence after the loop
        // speaks for every one of them.
        std::string cmd = std::string(GH_GAME_BINARY) + " " + c.args + " --prefs " + (dir / "p.json").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, got);
        int st = pclose(p);
        // Exit status 2 stands for a refused command line, timeline or scene; a run that started
        // but could not write its output ends with 1.
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out.substr(0, 2000);
    }
    EXPECT_FALSE(fs::exists(dir / "p.json")) << "a refused value is never written";
    // The message names the file and line.
    std::string cmd = std::string(GH_GAME_BINARY) + " --headless --prefs - --scene-file " + fixtures +
                      "/automation.json --input " + (dir / "bad.txt").string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // Zero-filled and read to one byte less than its size, so the text stays terminated when the
    // failure message prints it as a C string.
    char buf[2048] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_NE(std::string(buf, n).find("bad.txt:3: unknown verb \"fly\""), std::string::npos) << buf;
}

// Device input played in (keys, a finger, the mouse) is recorded and the recording replays the run.
TEST_F(AutomationTest, ARecordedSessionReplaysExactly) {
    std::string play = (dir / "play.txt").string(), rec = (dir / "rec.txt").string();
    std::ofstream(play) << "0.2 key-down w\n0.6 key-up w\n0.7 touch-down 3 640 360\n0.8 touch-move 3 700 360\n"
                           "0.9 touch-up 3\n1.0 mouse-move 100 100 5 -3\n1.1 key escape\n";
    // Both runs share these flags, with the same seed, and differ only in where the input comes
    // from: the hand-written timeline or the recording made from it.
    std::string common = "--headless --scene-file " + fixtures + "/automation.json --events - --seconds 2 --seed 5 --prefs - ";
    ProcessRun first = Grinhouse(common + "--input " + play + " --record " + rec);
    ASSERT_EQ(first.status, 0);
    std::ifstream in(rec);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Equal events alone would not prove the recording: input that leaves no mark on the events
    // could be missing from it unnoticed. So the file itself is searched for a key and for a
    // finger with its position.
    EXPECT_NE(text.find("key-down w"), std::string::npos) << text;
    EXPECT_NE(text.find("touch-move 3 700 360"), std::string::npos) << text;
    ProcessRun replay = Grinhouse(common + "--input " + rec);
    ASSERT_EQ(replay.status, 0);
    EXPECT_EQ(first.out, replay.out);
}

// The whole way a player goes: start-up, the menu, a level button, the loading screen, level 1;
// and from a won level through "continue" and the loading screen to the next one.
TEST_F(AutomationTest, FromStartUpThroughTheMenuIntoALevelAndOnToTheNext) {
    std::string toLevel = (dir / "to_level.txt").string(), onward = (dir / "onward.txt").string();
    std::ofstream(toLevel) << "4.0 click MenuCanvas/GeneralMenu/PlayButton\n"
                              "4.5 click @StartMenuScript:StartMenuScript.levelButtons[0]\n"
                              "5.0 probe StartMenuScript.levelToLoad\n";
    // The level is won at 1.0 and its window follows five seconds later, at about 6.0, so the
    // click at 6.5 finds the button there.
    std::ofstream(onward) << "1.0 call Player:FirstPersonController.WinGame\n"
                             "6.5 click Canvas/LevelCompleteWindow/Panel/ContinueButton\n"
                             "7.0 probe StartMenuScript.levelToLoad\n";
    // Both runs use one preferences file, so the second starts from whatever the first saved.
    std::string prefs = " --prefs " + (dir / "flow.json").string() + " --pref AdsRemoved=1";
    // Returns the scenes in the order they were entered. Comparing the whole list also refuses an
    // extra or repeated load, not just a missing one.
    auto scenes = [](const std::string& out) {
        std::vector<std::string> names;
        for (const Json& e : Lines(out))
            if (e["kind"] == "scene") names.push_back(e["name"]);
        return names;
    };
    ProcessRun a = Grinhouse("--headless --events - --seconds 40 --input " + toLevel + prefs);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(scenes(a.out), (std::vector<std::string>{"Startup", "MainMenu", "Loading", "1"})) << a.out.substr(0, 4000);
    // Searched as raw text, so the value has to follow the target directly and without spaces in
    // the event line.
    EXPECT_NE(a.out.find("\"target\":\"StartMenuScript.levelToLoad\",\"value\":1"), std::string::npos);

    ProcessRun b = Grinhouse("--headless --scene 1 --events - --seconds 40 --input " + onward + prefs);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(scenes(b.out), (std::vector<std::string>{"1", "Loading", "2"})) << b.out.substr(0, 4000);
    EXPECT_NE(b.out.find("\"target\":\"StartMenuScript.levelToLoad\",\"value\":2"), std::string::npos);
}

TEST(Timeline, ParsesEveryVerbAndRefusesBadLines) {
    std::vector<gh::TimelineAction> a;
    std::string err;
    ASSERT_TRUE(gh::ParseTimeline("0 axis Horizontal -1\n0.5 key left shift\n1 touch-down 1 10 20\n"
                                  "1 call Canvas:InGameUIControl.RestartGame\n2 call @StartMenuScript:StartMenuScript.LoadLevel 3\n",
                                  "t.txt", a, err))
        << err;
    // All five lines are kept, including the two that share time 1: equal times are allowed, only
    // going back is refused.
    ASSERT_EQ(a.size(), 5u);
    // The key name contains a space and still arrives as one argument, while the call on the last
    // line is split into its target and the argument "3".
    EXPECT_EQ(a[1].args[0], "left shift");
    EXPECT_EQ(a[4].args[1], "3");
    const std::pair<const char*, const char*> bad[] = {
        {"x axis A 1", "t.txt:1: \"x\" is not a time"},
        {"1 axis A", "t.txt:1: \"axis\" takes 2"},
        {"1 axis A high", "t.txt:1: the axis value must be a finite number"},
        {"2 quit\n1 quit", "t.txt:2: times must not go back"},
        {"1 call Canvas.Restart", "t.txt:1: call needs TARGET:Class.Operation"},
        // Hostile times and values: a NaN time would block every later line, huge ones never come.
        {"nan key e", "t.txt:1: \"nan\" is not a time"},
        {"0 quit\n1e400 quit", "t.txt:2: \"1e400\" is not a time"},
        {"1e8 quit", "t.txt:1: \"1e8\" is not a time"},
        {"1 axis A nan", "t.txt:1: the axis value must be a finite number"},
        {"1 touch-down 1 inf 2", "t.txt:1: \"touch-down\" takes finite numbers"},
        {"1 qu\x01it", "t.txt:1: unknown verb \"qu\\x01it\""},
    };
    for (auto& [text, says] : bad) {
        a.clear();
        EXPECT_FALSE(gh::ParseTimeline(text, "t.txt", a, err)) << text;
        // rfind with position 0 matches only at the very start, so this is a "begins with" test:
        // the place and the reason must come first, and more text may follow.
        EXPECT_EQ(err.rfind(says, 0), 0u) << err;
    }
    // A NUL byte is shown in the message, not the end of it.
    EXPECT_FALSE(gh::ParseTimeline(std::string("1 qu\0it", 7), "t.txt", a, err));
    // The text was built with its length, 7: "1 qu" is four characters, then the NUL, then "it".
    // Without the length the string would end at the NUL, and the verb would be just "qu".
    EXPECT_EQ(err, "t.txt:1: unknown verb \"qu\\x00it\"");
}


// Outputs that cannot be written fail the run; --set reaches the subsystems that read settings
// when they are made; a scene file may say which level it plays as.
TEST_F(AutomationTest, FailedWritesFailTheRunAndEverySettingObeysTheCommandLine) {
    std::string base = "--headless --scene-file " + fixtures + "/automation.json --seconds 0.5 --prefs - ";
    // On Linux every write to /dev/full fails as if the disk were full. The check is skipped where
    // that device does not exist.
    if (fs::exists("/dev/full"))
        for (const char* out : {"--events /dev/full", "--record /dev/full", "--audio-capture /dev/full"})
            EXPECT_EQ(Grinhouse(base + out).status, 1) << out;

    ProcessRun r = Grinhouse(base + "--events - --set http.maxBodyBytes=1e30 --set ads.simulationFile=nosuch/sim.json");
    // Odd setting values do not fail the run. They are only reported, and those reports are what
    // the next two checks look for.
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("setting http.maxBodyBytes"), std::string::npos) << "the HTTP layer saw the override";
    EXPECT_NE(r.out.find("nosuch/sim.json"), std::string::npos) << "the ad services saw the override";

    std::string levelFile = (dir / "seven.json").string();
    std::ofstream(levelFile) << R"({"level": 7, "objects": [{"name": "Marker"}]})";
    // Gives the name in the first scene event, or "none" if the run reported no scene, so that a
    // failed start shows up as a plain mismatch.
    auto sceneName = [&](const std::string& extra) {
        for (const Json& e : Lines(Grinhouse("--headless --seconds 0.1 --prefs - --events - " + extra).out))
            if (e["kind"] == "scene") return e["name"].get<std::string>();
        return std::string("none");
    };
    EXPECT_EQ(sceneName("--scene-file " + levelFile), "7");
    // Both sources name a level here, 3 on the command line and 7 in the file, and the command
    // line wins.
    EXPECT_EQ(sceneName("--scene 3 --scene-file " + levelFile), "3");
    EXPECT_EQ(sceneName("--scene-file " + fixtures + "/automation.json"), "file");
}

// A behaviour that notes what happens to it, in order.
class Order : public gh::Behaviour {
public:
    // Shared by all instances, so the test can read it without finding the object. It has to be
    // cleared before the scene is loaded.
    static inline std::vector<std::string> log;
    void OnStart() override { log.push_back("start"); }
    void OnFrame() override {
        if (gh::VirtualInput::GetButtonDown("Jump")) log.push_back("jump");
        // Runs of frames are folded into one entry. Twelve frames with a tap in the first and
        // another at 0.1 s leave start, call, jump, frame, jump, frame, whatever the number of
        // quiet frames between.
        if (log.empty() || log.back() != "frame") log.push_back("frame");
    }
    void Mark() { log.push_back("call"); }
    // Makes Mark known by name, so that the timeline's "call Probe:Order.Mark" can reach it.
    static void Describe(gh::TypeBuilder<Order>& t) { t.Op("Mark", &Order::Mark); }
};

// Lines at t = 0 run after the scene's starts and before its first update; "button" is a tap,
// so a second one presses again.
TEST_F(AutomationTest, LinesAtTimeZeroSeeAStartedSceneAndButtonsAreTaps) {
    gh::SetLogEcho(false);
    gh::RuntimeOptions ro;
    ro.engine.headless = true;
    ro.engine.prefsPath = "-";
    ro.navCacheFolder = "";
    gh::Automation automation;  // outlives the runtime, which shuts its subsystems down when it goes
    gh::Runtime runtime(ro);
    // Must come before the scene is loaded, because the scene file refers to the component by this
    // name.
    gh::RegisterType<Order>("Order");
    runtime.AddAfterInput(&automation);
    std::vector<gh::TimelineAction> actions;
    std::string err;
    ASSERT_TRUE(gh::ParseTimeline("0 call Probe:Order.Mark\n0 button Jump\n0.1 button Jump\n", "t.txt", actions, err));
    automation.SetTimeline(std::move(actions));
    std::string scene = (dir / "order.json").string();
    std::ofstream(scene) << R"({"objects": [{"name": "Probe", "components": [{"type": "Order"}]}]})";
    Order::log.clear();
    ASSERT_TRUE(gh::Scenes().LoadSceneFile(scene, {"order", -1}));
    // Twelve frames of 1/60 s make 0.2 s, enough to pass the second tap at 0.1 s.
    for (int i = 0; i < 12; ++i) runtime.engine().RunFrame(1.0f / 60);
    std::vector<std::string> jumps;
    for (auto& e : Order::log) if (e == "jump") jumps.push_back(e);
    // Guards the begin() + 4 below, which would run past the end of a shorter log.
    ASSERT_GE(Order::log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(Order::log.begin(), Order::log.begin() + 4),
              (std::vector<std::string>{"start", "call", "jump", "frame"}));
    EXPECT_EQ(jumps.size(), 2u) << "the second tap presses again";
}

}  // namespace

namespace {

// The first game time at which a watched value (or an object's "active") reads true, -1 if never.
double FirstTrue(const std::vector<Json>& events, const std::string& target) {
    // Events are taken in the order they were written, so the first match is also the earliest.
    for (const Json& e : events) {
        if (e["kind"] != "watch" || e["target"] != target) continue;
        const Json& v = e["value"];
        // A watched field reports a plain boolean, a watched object a record with "active"; a
        // record without that key counts as false. The result is on the game clock, not the "t"
        // clock that other checks use.
        if ((v.is_boolean() && v.get<bool>()) || (v.is_object() && v.value("active", false))) return e["game"].get<double>();
    }
    return -1;
}

std::vector<std::string> SceneNames(const std::vector<Json>& events) {
    std::vector<std::string> names;
    for (const Json& e : events)
        if (e["kind"] == "scene") names.push_back(e["name"]);
    return names;
}

}  // namespace

// The first house won as a player wins it: the padlocked front door swings open onto moonlight
// in the frame of the win, and the level-complete window follows five seconds of game time later.
TEST_F(AutomationTest, TheWayOutSwingsOpenOntoMoonlightBeforeTheWindow) {
    const std::string door = "DoorwaySensor_hall_porch/Door:DoorsControlScript.isOpen";
    std::string timeline = (dir / "win.txt").string();
    std::ofstream(timeline) << "0 watch Player:FirstPersonController.hasWon\n0 watch WinMoment\n0 watch " << door
                            << "\n0 watch Canvas/LevelCompleteWindow\n";
    ProcessRun r = Grinhouse("--headless --scene 1 --autopilot --seed 7 --events - --seconds 200 --input " + timeline +
                             " --prefs " + (dir / "win.json").string() + " --pref AdsRemoved=1");
    ASSERT_EQ(r.status, 0);
    std::vector<Json> events = Lines(r.out);
    const double won = FirstTrue(events, "Player:FirstPersonController.hasWon");
    // Needed before the comparisons below: if nothing ever happened, each search would give -1,
    // and -1 equals -1.
    ASSERT_GT(won, 0) << "level 1 was not won";
    // Exact equality of doubles is meant here: events of one frame carry the same game time, so
    // any difference means another frame.
    EXPECT_EQ(FirstTrue(events, "WinMoment"), won);
    EXPECT_EQ(FirstTrue(events, door), won);
    // 1.5 / 60 is 0.025 s, one and a half frames at 60 a second: the window may be a frame early
    // or late, but not two.
    EXPECT_NEAR(FirstTrue(events, "Canvas/LevelCompleteWindow"), won + 5.0, 1.5 / 60);
}

// The last house ends in its credits and then in the menu, as its continue always did: played
// through, or cut short by a tap or a key.
TEST_F(AutomationTest, TheLastHouseEndsInItsCreditsAndThenTheMenu) {
    struct Case {
        const char* name;
        const char* skip;  // timeline lines after the roll has started, or none
        double menuAfter, menuBefore;  // seconds from the continue press to the menu
    };
    // Times count from the press at 7.0. The tap or key comes at 9.0, which is 2.0 s later, so 1.9
    // to 2.3 means the menu follows the skip almost at once; the full roll takes about 22 s.
    for (const Case& c : {Case{"played through", "", 21.9, 22.3},
                          Case{"a tap", "9.0 touch-down 1 640 300\n9.05 touch-up 1\n", 1.9, 2.3},
                          Case{"a key", "9.0 key space\n", 1.9, 2.3}}) {
        std::string timeline = (dir / "finale.txt").string();
        // The win at 1.0 brings up the window at about 6.0, before the click at 7.0. The probe at
        // 40 comes after even the full roll, which ends near 29, and before the run stops at 41.
        std::ofstream(timeline) << "0 watch Canvas/Credits/CreditsWindow\n"
                                   "1.0 call Player:FirstPersonController.WinGame\n"
                                   "7.0 click Canvas/LevelCompleteWindow/Panel/ContinueButton\n"
                                << c.skip << "40 probe StartMenuScript.levelToLoad\n";
        ProcessRun r = Grinhouse("--headless --scene 15 --events - --seconds 41 --input " + timeline + " --prefs " +
                                 (dir / "finale.json").string() + " --pref AdsRemoved=1");
        ASSERT_EQ(r.status, 0) << c.name;
        std::vector<Json> events = Lines(r.out);
        // The list has no "Loading" between the two: from the last house the way leads straight to
        // the menu.
        EXPECT_EQ(SceneNames(events), (std::vector<std::string>{"15", "MainMenu"})) << c.name;
        const double rolled = FirstTrue(events, "Canvas/Credits/CreditsWindow");
        double menu = -1;
        for (const Json& e : events)
            if (e["kind"] == "scene" && e["name"] == "MainMenu") menu = e["t"].get<double>();
        ASSERT_GT(rolled, 0) << c.name << ": the credits never showed";
        // If the menu never came, menu is still -1 and the difference is -8, which fails this
        // lower bound.
        EXPECT_GE(menu - 7.0, c.menuAfter) << c.name;
        EXPECT_LE(menu - 7.0, c.menuBefore) << c.name;
        EXPECT_NE(r.out.find("\"target\":\"StartMenuScript.levelToLoad\",\"value\":0"), std::string::npos) << c.name;
    }
}
