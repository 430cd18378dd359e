// run_keeper.h - RunKeeper: keeps what the player did in each level run and, when a run won the
// level in a new best time, writes it beside the settings file as that level's best run; plays a
// kept run back ("watch best run") frame for frame to the same end frame and time.
//
// A run goes from the level's load to its win: each frame's length, the device events applied in
// it, the virtual axes and buttons scripts set and the buttons they pressed, and what the run
// started from (the random source, the part of a physics step the clock held, the settings and
// the shared values). A run that an advertisement covered or that lost the window is timed but
// not kept: what happened behind the cover was not the player's doing.
// While a run plays back the player's own devices are muted (a press of any of them ends the
// watching and goes back to the menu), the settings are the run's and none of it is saved, and no
// interstitial is shown; at the end frame the game goes on as it did then (the complete window).
// Depends on: engine/core, engine/input, engine/ui, game/foundation, game/player, best times.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace gh {

class FirstPersonController;

struct RunTape {
    int level = 0;
    int64_t endFrame = 0;      // frames from the load to the one the level was won in
    float endTime = 0;         // the run's time, as the level keeps it
    std::string random;        // the random source's state at the load
    double fixedRemainder = 0; // the part of a physics step the clock held at the load
    int playerStage = 1;
    bool pointerCaptured = false;
    std::string settings;      // the store at the load, in its own file format on one line
    struct Frame {
        float dt = 0;
        std::vector<std::string> device;  // applied at the start of the frame
        std::vector<std::string> script;  // set or pressed by scripts right after
    };
    std::vector<Frame> frames;  // frames[0] is the first frame of the level
};

// The tape as text, and back; false with "file:line: why" on anything that is not a tape.
std::string WriteTape(const RunTape& tape);
bool ReadTape(std::string_view text, const std::string& file, RunTape& out, std::string& error);
// Where a level's best run lives: beside the settings file ("" when those live in memory only).
std::string BestRunPath(int level);
bool HasBestRun(int level);

class RunKeeper : public Subsystem {
public:
    RunKeeper();
    ~RunKeeper() override;
    RunKeeper(const RunKeeper&) = delete;
    RunKeeper& operator=(const RunKeeper&) = delete;
    const char* Name() const override { return "run keeper"; }
    // The one the game uses (the last made), or null.
    static RunKeeper* Current();

    // Loads the level and plays its best run back; false (and a log line saying why) when there
    // is none or it cannot be read.
    bool Watch(int level);
    bool Watching() const { return mode_ == Mode::kWatching || mode_ == Mode::kArmed; }
    // A level loaded first thing (from the command line) starts from the engine's state as it is
    // now: the app says so right before that load, so such a run can be kept too.
    void BeforeFirstScene() { BeforeLevelLoad(); }
    // The length of the coming frame: the kept one while a run plays back (the app's loop asks).
    float FrameTime(float realDt) const;

    // What the last playback came to (tests, the event stream's "replay").
    struct Outcome {
        bool ended = false;      // it played to its end frame or stopped
        bool matched = false;    // the level was won in the kept end frame, at the kept time
        int64_t frame = 0;       // frames from the load to where it ended
        float time = 0;          // the run's time there
    };
    const Outcome& LastPlayback() const { return outcome_; }
    // The last run kept as a best run (level 0 before any).
    const RunTape& LastKept() const { return lastKept_; }

    void BeginFrame() override;
    void EndFrame() override;
    void SceneUnloading() override;
    void SceneLoaded() override;
    void Shutdown() override;

private:
    enum class Mode { kIdle, kRecording, kArmed, kWatching };
    void BeforeLevelLoad();
    void RecordInput(bool script, const std::string& words);
    RunTape::Frame& FrameAt(int64_t n);
    FirstPersonController* Player() const;
    void KeepIfBest();
    void StopWatching(const char* why);
    void ApplyScript(const std::string& words);
    void InjectDevice(const std::string& words);

    Mode mode_ = Mode::kIdle;
    RunTape tape_;               // the run being recorded, or the one playing back
    RunTape atLoad_;             // what the coming level starts from (set just before its load)
    RunTape lastKept_;
    int64_t loadFrame_ = 0;      // the engine frame the level was loaded in
    float bestAtStart_ = 0;
    bool spoiled_ = false;       // covered or away: timed, not kept
    bool wonSeen_ = false;
    std::vector<std::pair<std::string, float>> scriptAxes_;  // last recorded value of each
    Outcome outcome_;
    // The player's own state while a run plays back.
    std::string savedSettings_;
    bool savedAdsOff_ = false;
    int unloadListener_ = 0;
    Engine* listenerEngine_ = nullptr;  // the engine whose scene manager the listener is on
    bool snapshotTaken_ = false;         // the state before the coming load was taken
    int64_t lastApplied_ = 0;            // the last frame whose script input was played
};

}  // namespace gh
