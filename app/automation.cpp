/*
 * Turns a text timeline into input injected into the running game and reports state back as
 * events. Text goes through ParseTimeline, whose checked actions are handed to SetTimeline;
 * BeginFrame then plays those that have come due and EndFrame reports watched values that changed.
 * Press, call, probe and watch share ResolveTarget, which maps a target string to an object, a
 * field value or a class-level value. An action that cannot be carried out is reported through
 * Refuse and the timeline goes on with the next one. ConnectEventStream is separate and forwards
 * log lines to the event stream and standard output.
 */
#include "app/automation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/core/events.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"

namespace gh {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Timeline

namespace {

// Argument counts accepted for a verb, both ends included. ParseTimeline enforces them, which lets
// its later checks index the arguments directly.
struct VerbShape {
    const char* verb;
    int minArgs;
    int maxArgs;
};
// A new verb needs an entry here and a branch in Automation::Play. Play has no final else, so a
// verb listed here without a branch would parse and then do nothing.
constexpr VerbShape kVerbs[] = {
    {"axis", 2, 2},       {"kit-axis", 2, 2},   {"button", 1, 1},     {"press", 1, 1},   {"release", 1, 1},
    {"click", 1, 1},      {"key-down", 1, 1},   {"key-up", 1, 1},     {"key", 1, 1},     {"touch-down", 3, 3},
    {"touch-move", 3, 3}, {"touch-up", 1, 1},   {"call", 1, 2},       {"probe", 1, 1},   {"watch", 1, 1},
    {"pref", 1, 1},       {"quit", 0, 0},
    // Device events, as --record writes them.
    {"mouse-move", 4, 4}, {"mouse-down", 3, 3}, {"mouse-up", 3, 3}, {"pad-axis", 2, 2}, {"pad-button", 2, 2},
    {"pad-connected", 1, 1},
};

// Timelines are for runs of at most this long (about four months).
constexpr double kMaxTimelineSeconds = 1e7;
// Axis values, touch and mouse coordinates: anything a device could report.
constexpr double kMaxTimelineValue = 1e6;

// Accepts the text only if strtod consumes it to the last character, so "1.5x" fails. Leading
// space is rejected first because strtod would skip it. The limit applies to the absolute value; a
// caller that needs a non-negative number must test the sign itself.
bool IsNumber(const std::string& s, double* out = nullptr, double limit = kMaxTimelineValue) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return false;
    if (!std::isfinite(d) || std::fabs(d) > limit) return false;  // nan, inf, 1e400
    if (out) *out = d;
    return true;
}

// Control characters in a message are shown as \xNN (a NUL would cut it short).
std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable. A tab (0x09)
        // comes out as \x09.
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Key names may hold spaces ("left shift"): the rest of the line is the name.
bool TakesRestOfLine(const std::string& verb) { return verb == "key-down" || verb == "key-up" || verb == "key"; }

}  // namespace

// Appends to `out` without clearing it. When a line is bad, the actions from the lines before it
// are already in `out`, so the return value decides whether the list may be used.
bool ParseTimeline(const std::string& text, const std::string& file, std::vector<TimelineAction>& out,
                   std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    double last = 0;
    while (std::getline(in, line)) {
        ++number;
        // The cut is made before the line is split into words, so a '#' inside a name or argument
        // starts a comment as well.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string timeText, verb;
        if (!(words >> timeText)) continue;  // blank or comment
        // Returns false so that a check can set the message and leave the parser in one statement.
        auto fail = [&](const std::string& why) {
            error = file + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        TimelineAction a;
        // Kept so that a refusal during play can still name the source line.
        a.line = number;
        if (!IsNumber(timeText, &a.time, kMaxTimelineSeconds) || a.time < 0)
            return fail("\"" + Shown(timeText) + "\" is not a time in seconds (0 to 1e7)");
        // Equal times are allowed and keep their file order. The order matters because BeginFrame
        // stops at the first action that is not yet due.
        if (a.time < last) return fail("times must not go back (" + timeText + " after " + std::to_string(last) + ")");
        last = a.time;
        if (!(words >> verb)) return fail("a verb is missing after the time");
        const VerbShape* shape = nullptr;
        for (const auto& v : kVerbs)
            if (verb == v.verb) shape = &v;
        if (!shape) return fail("unknown verb \"" + Shown(verb) + "\"");
        a.verb = verb;
        if (TakesRestOfLine(verb)) {
            std::string rest;
            std::getline(words, rest);
            // For "2 key left shift" the rest is " left shift" and the argument becomes "left
            // shift". A trailing \r from a CRLF file is trimmed here; the other branch needs no
            // trimming because >> treats it as white space. A blank rest adds no argument and
            // fails the count check below.
            size_t b = rest.find_first_not_of(" \t"), e = rest.find_last_not_of(" \t\r");
            if (b != std::string::npos) a.args.push_back(rest.substr(b, e - b + 1));
        } else {
            for (std::string w; words >> w;) a.args.push_back(w);
        }
        // Must stay ahead of the checks below, which read args[0] and args[1] without testing the
        // size.
        if (int(a.args.size()) < shape->minArgs || int(a.args.size()) > shape->maxArgs)
            return fail("\"" + verb + "\" takes " + std::to_string(shape->minArgs) +
                        (shape->maxArgs != shape->minArgs ? " or " + std::to_string(shape->maxArgs) : std::string()) +
                        " argument(s), found " + std::to_string(a.args.size()));
        auto numberArg = [&](size_t i) { return IsNumber(a.args[i]); };
        if ((verb == "axis" || verb == "kit-axis") && !numberArg(1))
            return fail("the axis value must be a finite number, not \"" + Shown(a.args[1]) + "\"");
        if (verb.rfind("touch-", 0) == 0 || verb.rfind("mouse-", 0) == 0 || verb.rfind("pad-", 0) == 0) {
            for (size_t i = 0; i < a.args.size(); ++i)
                if (!numberArg(i))
                    return fail("\"" + verb + "\" takes finite numbers, not \"" + Shown(a.args[i]) + "\"");
        }
        // Only the colon is checked at this point. The Class.Operation part is split when the line
        // is played, and a missing dot is refused there.
        if (verb == "call" && a.args[0].find(':') == std::string::npos)
            return fail("call needs TARGET:Class.Operation");
        out.push_back(std::move(a));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Targets

namespace {

// Takes the first match in ForEachObject order that is active in the hierarchy and has the
// component enabled. Once one is found, the remaining objects are passed over.
Object* FindByClass(std::string_view cls) {
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        if (found || !o.ActiveInHierarchy()) return;
        if (Component* c = FindComponentByTypeName(o, cls); c && c->Enabled()) found = &o;
    });
    return found;
}

// The '@' form returns straight away, so it does not reach the search below that also accepts
// inactive objects.
Object* FindTargetObject(const std::string& spec) {
    if (spec.empty()) return nullptr;
    if (spec[0] == '@') return FindByClass(spec.substr(1));
    if (Object* o = FindObject(spec)) return o;
    // Inactive objects can still be probed: search every object by name or path.
    Object* found = nullptr;
    ForEachObject([&](Object& o) {
        if (!found && (o.Name() == spec || o.Path() == spec)) found = &o;
    });
    return found;
}

Json DescribeObject(const Object& o) {
    Vec3 p = o.Position();
    return Json{{"name", o.Name()}, {"path", o.Path()}, {"active", o.ActiveInHierarchy()},
                {"tag", o.Tag()},   {"position", {p.x, p.y, p.z}}};
}

// "Class.field" or "Class.field[3]".
bool SplitField(const std::string& s, std::string& cls, std::string& field, int& index) {
    // "Door.locks[3]" gives class "Door", field "locks" and index 3; without brackets the index is
    // -1, meaning the whole field. The split is at the first dot, and both sides must be
    // non-empty.
    size_t dot = s.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= s.size()) return false;
    cls = s.substr(0, dot);
    field = s.substr(dot + 1);
    index = -1;
    if (auto br = field.find('['); br != std::string::npos) {
        if (field.back() != ']') return false;
        // The last character is known to be ']' and to lie after the '[', so the length cannot go
        // below zero. For "locks[3]" it is 8 - 5 - 2 = 1.
        std::string num = field.substr(br + 1, field.size() - br - 2);
        char* end = nullptr;
        long v = std::strtol(num.c_str(), &end, 10);
        if (num.empty() || *end || v < 0) return false;
        index = int(v);
        field.resize(br);
    }
    return true;
}

}  // namespace

// Tries a class-level value first, then an object, then a field on that object. On failure `found`
// stays false and `error` says which step failed.
ResolvedTarget ResolveTarget(const std::string& target) {
    ResolvedTarget r;
    size_t colon = target.find(':');
    std::string objectPart = colon == std::string::npos ? target : target.substr(0, colon);
    std::string fieldPart = colon == std::string::npos ? std::string() : target.substr(colon + 1);

    // "Class.field" alone: a class-level shared value.
    if (colon == std::string::npos && target[0] != '@' && target.find('/') == std::string::npos) {
        std::string cls, field;
        int index = -1;
        // A miss at any of these steps is no error: the text falls through to the object search,
        // so an object whose name contains a dot can still be found.
        if (SplitField(target, cls, field, index))
            if (const TypeInfo* t = TypeRegistry::Get().Find(cls))
                if (const StaticFieldInfo* s = t->FindStaticField(field)) {
                    r.found = true;
                    // `object` stays null for a class-level value. It can be probed or watched,
                    // while press and call refuse it.
                    r.value = s->get();
                    return r;
                }
    }
    Object* o = FindTargetObject(objectPart);
    if (!o) {
        r.error = "no object \"" + objectPart + "\"";
        return r;
    }
    // Also taken for a target that ends in a bare colon.
    if (fieldPart.empty()) {
        r.found = true;
        r.object = o;
        r.value = DescribeObject(*o);
        return r;
    }
    std::string cls, field;
    int index = -1;
    if (!SplitField(fieldPart, cls, field, index)) {
        r.error = "\"" + fieldPart + "\" is not Class.field or Class.field[i]";
        return r;
    }
    Component* c = FindComponentByTypeName(*o, cls);
    if (!c) {
        r.error = o->Path() + " has no " + cls;
        return r;
    }
    const FieldInfo* f = FindFieldOf(*c, field);
    if (!f) {
        r.error = cls + " has no field " + field;
        return r;
    }
    Json value = f->save(*c);
    if (index >= 0) {
        // The index is checked against the saved JSON, so indexing a field that is not saved as an
        // array gives the same error as an index past the end.
        if (!value.is_array() || size_t(index) >= value.size()) {
            r.error = cls + "." + field + " has no element " + std::to_string(index);
            return r;
        }
        value = value[size_t(index)];
    }
    r.found = true;
    r.value = value;
    // For a reference field this is the object pointed at, which lets press and click act through
    // a reference. Without an index, element 0 is asked for. A field with no `referenced` function
    // leaves the object null.
    r.object = f->referenced ? f->referenced(*c, index < 0 ? 0 : index) : nullptr;
    if (!r.object && index < 0) r.object = nullptr;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Playing

Automation::Automation() {}
Automation::~Automation() {}

// Restarts play from the first action. Held axes, pending releases and watches from an earlier
// timeline are left as they are.
void Automation::SetTimeline(std::vector<TimelineAction> actions) {
    actions_ = std::move(actions);
    next_ = 0;
}

// Reports twice: as an "input" event with the separate fields and as a readable log line. It does
// not stop the timeline.
void Automation::Refuse(const TimelineAction& a, const std::string& why) {
    std::string text = "input line " + std::to_string(a.line) + " (" + a.verb +
                       (a.args.empty() ? "" : " " + a.args[0]) + ") refused: " + why;
    EmitEvent("input", {{"line", a.line}, {"verb", a.verb}, {"args", a.args}, {"refused", why}});
    Log(text);
}

void Automation::BeginFrame() {
    // Ends the taps of the previous frame before new lines play. If the same key is tapped again
    // in this frame, the release comes first and the new press survives.
    for (auto& k : keysToRelease_) InjectKey(k, false);
    keysToRelease_.clear();
    for (auto& b : buttonsToRelease_) VirtualInput::ReleaseButton(b);
    buttonsToRelease_.clear();
    // Unscaled time keeps the timeline running when the game slows or pauses its own clock. A
    // frame at 1.2345678 s is written as 1.234568, slightly later than the frame itself; the slack
    // of 0.00001 s below still lets it play in that frame.
    double now = GameTime().unscaledTime;
    // Recorded times are printed to the microsecond: a little slack keeps them in their frame.
    auto due = [&] { return next_ < actions_.size() && actions_[next_].time <= now + 1e-5; };
    // Lines act on a started scene: behaviours of a fresh scene start first, so a line at t = 0
    // runs after their start and before their first update (and no start undoes it).
    if (due()) World::Get().RunPendingStarts();
    while (due()) Play(actions_[next_++]);
    // Held axes are published every frame, as a finger on a stick would.
    for (auto& [n, v] : heldAxes_) VirtualInput::SetAxis(n, v);
    for (auto& [n, v] : heldKitAxes_) JoystickKit::SetAxis(n, v);
}

// Keeps one entry per name, so a later line for an axis replaces its value. Entries are not
// removed: setting an axis to 0 goes on publishing 0 each frame.
static void Hold(std::vector<std::pair<std::string, float>>& held, const std::string& name, float v) {
    for (auto& [n, value] : held)
        if (n == name) {
            value = v;
            return;
        }
    held.emplace_back(name, v);
}

// Counts and number formats were checked by ParseTimeline, so the conversions here do not test for
// failure. A missing optional argument reads as an empty string.
void Automation::Play(const TimelineAction& a) {
    const auto& v = a.verb;
    auto arg = [&](size_t i) { return i < a.args.size() ? a.args[i] : std::string(); };
    auto num = [&](size_t i) { return float(std::strtod(arg(i).c_str(), nullptr)); };

    if (v == "axis") {
        Hold(heldAxes_, arg(0), num(1));
        // Published at once as well as held, so later lines in the same frame already see the new
        // value.
        VirtualInput::SetAxis(arg(0), num(1));
    } else if (v == "kit-axis") {
        Hold(heldKitAxes_, arg(0), num(1));
        JoystickKit::SetAxis(arg(0), num(1));
    } else if (v == "button") {
        // A tap: pressed in this frame, released in the next.
        VirtualInput::PressButton(arg(0));
        buttonsToRelease_.push_back(arg(0));
    } else if (v == "press" || v == "release" || v == "click") {
        ResolvedTarget t = ResolveTarget(arg(0));
        // Refuse returns void, so returning its result reports the problem and leaves Play in one
        // statement.
        if (!t.found) return Refuse(a, t.error);
        if (!t.object) return Refuse(a, "the target names no object");
        Button* b = t.object->Get<Button>();
        if (!b) return Refuse(a, t.object->Path() + " is not a button");
        bool ok = v == "click" ? b->Click() : v == "press" ? b->PressDown() : b->PressUp();
        if (!ok) return Refuse(a, t.object->Path() + " is hidden or not interactable");
    } else if (v == "key-down") {
        InjectKey(arg(0), true);
    } else if (v == "key-up") {
        InjectKey(arg(0), false);
    } else if (v == "key") {
        InjectKey(arg(0), true);
        keysToRelease_.push_back(arg(0));
    } else if (v == "touch-down" || v == "touch-move") {
        InjectTouch(std::atoi(arg(0).c_str()), v == "touch-down" ? TouchPhase::Began : TouchPhase::Moved,
                    Vec2(num(1), num(2)));
    } else if (v == "touch-up") {
        int id = std::atoi(arg(0).c_str());
        // The line carries no position, so the touch ends where it was last seen. An id with no
        // current touch ends at the origin.
        const Touch* t = FindTouch(id);
        InjectTouch(id, TouchPhase::Ended, t ? t->position : Vec2(0));
    } else if (v == "mouse-move") {
        InjectMouseMotion(Vec2(num(0), num(1)), Vec2(num(2), num(3)));
    } else if (v == "mouse-down" || v == "mouse-up") {
        InjectMouseButton(std::atoi(arg(0).c_str()), v == "mouse-down", Vec2(num(1), num(2)));
    } else if (v == "pad-axis") {
        // Clamped before the cast so that the enum value is in range: -3 becomes 0, and a number
        // that is too high becomes the last axis.
        InjectGamepadAxis(GamepadAxis(std::clamp(std::atoi(arg(0).c_str()), 0, int(GamepadAxis::Count) - 1)), num(1));
    } else if (v == "pad-button") {
        InjectGamepadButton(GamepadButton(std::clamp(std::atoi(arg(0).c_str()), 0, int(GamepadButton::Count) - 1)),
                            arg(1) != "0");
    } else if (v == "pad-connected") {
        InjectGamepadConnected(arg(0) != "0");
    } else if (v == "call") {
        const std::string& spec = arg(0);
        // ParseTimeline guarantees the colon. The part before it is resolved as a plain object and
        // the part after it is split here, because it names an operation and not a field.
        size_t colon = spec.find(':');
        std::string objectPart = spec.substr(0, colon), opPart = spec.substr(colon + 1);
        size_t dot = opPart.find('.');
        if (dot == std::string::npos) return Refuse(a, "\"" + opPart + "\" is not Class.Operation");
        std::string cls = opPart.substr(0, dot), op = opPart.substr(dot + 1);
        ResolvedTarget t = ResolveTarget(objectPart);
        if (!t.found || !t.object) return Refuse(a, t.found ? "the target names no object" : t.error);
        Component* c = FindComponentByTypeName(*t.object, cls);
        if (!c) return Refuse(a, t.object->Path() + " has no " + cls);
        const OperationInfo* info = FindOperationOf(*c, op);
        if (!info) return Refuse(a, cls + " has no operation " + op);
        // Checked before the call, so an operation does not run on an inactive component.
        // ResolveTarget does find inactive objects, so this case can arise.
        if (!c->IsActive()) return Refuse(a, t.object->Path() + " is not active");
        if (!info->call(*c, arg(1))) return Refuse(a, "bad argument \"" + arg(1) + "\" for " + cls + "." + op);
    } else if (v == "probe") {
        ResolvedTarget t = ResolveTarget(arg(0));
        // A failed lookup still emits the event, with a null value and the reason, so a reader
        // gets one answer per probe line.
        Json fields = {{"target", arg(0)}, {"value", t.found ? t.value : Json(nullptr)}};
        if (!t.found) fields["error"] = t.error;
        EmitEvent("probe", fields);
    } else if (v == "watch") {
        // The target is stored as text and not resolved yet, so watching something that does not
        // exist so far is allowed.
        watches_.push_back({arg(0), Json(), false});
    } else if (v == "pref") {
        // A known key is read by its declared type: Float as float, the rest as int. An unknown
        // key is read as a float if the store holds one under that name, otherwise as an int.
        const keys::KeyInfo* k = keys::FindKey(arg(0));
        Json value = (k && k->type == keys::KeyType::Float) ? Json(Store().GetFloat(arg(0)))
                     : k                                     ? Json(Store().GetInt(arg(0)))
                     : Store().HasFloat(arg(0))              ? Json(Store().GetFloat(arg(0)))
                                                             : Json(Store().GetInt(arg(0)));
        EmitEvent("pref", {{"target", arg(0)}, {"value", value}});
    } else if (v == "quit") {
        QuitApplication();
    }
}

// Resolves each target afresh, so no object pointer is kept between frames. An object that
// disappears is reported once as null, and again with its value if it returns.
void Automation::EndFrame() {
    for (auto& w : watches_) {
        ResolvedTarget t = ResolveTarget(w.target);
        Json now = t.found ? t.value : Json(nullptr);
        // `seen` forces a first report even when the first value is null, which would otherwise
        // equal the empty `last`.
        if (!w.seen || now != w.last) {
            EmitEvent("watch", {{"target", w.target}, {"value", now}});
            w.last = now;
            w.seen = true;
        }
    }
}

// The listener takes over `narrate` and keeps it. An empty function is allowed and means nothing
// is printed.
void ConnectEventStream(std::function<bool(std::string_view)> narrate) {
    SetLogListener([narrate = std::move(narrate)](std::string_view text, bool warning) {
        if (Events().Enabled()) {  // no stream, no line to build
            Json fields = {{"text", std::string(text)}};
            if (warning) fields["warning"] = true;
            Events().Emit("log", std::move(fields));
        }
        if (narrate && narrate(text)) {
            // Written by length because a string_view need not end in a NUL. The flush makes the
            // line appear at once even when output goes to a pipe.
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    });
}

}  // namespace gh
