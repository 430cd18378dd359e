// automation.h - the automation interface: an input timeline played into the real game, and the
// probes and watches that report what the game holds, through the event stream.
//
// A timeline line is "<unscaled seconds> <verb> <args>"; '#' starts a comment. Verbs:
//   axis NAME VALUE | kit-axis NAME VALUE | button NAME (a tap) | press/release/click TARGET
//   key-down NAME | key-up NAME | key NAME | touch-down ID X Y | touch-move ID X Y | touch-up ID
//   call TARGET:Class.Operation [ARG] | probe TARGET | watch TARGET | pref KEY | quit
//   mouse-move X Y DX DY | mouse-down B X Y | mouse-up B X Y | pad-axis A V | pad-button B 0|1 |
//   pad-connected 0|1 (device events, as --record writes them)
// TARGET: Name | Root/Child/Leaf | @Class, optionally followed by :Class.field or :Class.field[i];
// Class.field alone names a class-level shared value. Lines due in a frame run after the starts of
// a freshly loaded scene and before its first update (a line at t = 0 sees a started scene).
#pragma once
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace gh {

class Object;

struct TimelineAction {
    double time = 0;
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

// Parses a timeline; false with "file:line: message" on the first bad line.
bool ParseTimeline(const std::string& text, const std::string& file, std::vector<TimelineAction>& out,
                   std::string& error);

// What a target names: an object, a field of one of its components, or a shared value.
struct ResolvedTarget {
    Object* object = nullptr;       // the object (or the object a reference field points at)
    nlohmann::json value;           // what probe and watch report
    bool found = false;
    std::string error;
};
ResolvedTarget ResolveTarget(const std::string& target);

class Automation : public Subsystem {
public:
    Automation();
    ~Automation() override;
    const char* Name() const override { return "automation"; }

    void SetTimeline(std::vector<TimelineAction> actions);
    void BeginFrame() override;
    void EndFrame() override;
    // True once every action has been played.
    bool Finished() const { return next_ >= actions_.size(); }

private:
    void Play(const TimelineAction& a);
    void Refuse(const TimelineAction& a, const std::string& why);

    std::vector<TimelineAction> actions_;
    size_t next_ = 0;
    std::vector<std::pair<std::string, float>> heldAxes_, heldKitAxes_;
    std::vector<std::string> keysToRelease_;
    std::vector<std::string> buttonsToRelease_;
    struct Watch {
        std::string target;
        nlohmann::json last;
        bool seen = false;
    };
    std::vector<Watch> watches_;
    int loadListener_ = 0;
};

// Routes the debug log into the event stream (when it is open); lines `narrate` accepts are
// also printed on standard output (the autopilot tells its story that way).
void ConnectEventStream(std::function<bool(std::string_view)> narrate = {});

}  // namespace gh
