// events.h - the event stream: one JSON line per event for testers, level authors and CI.
// Each line has "t" (unscaled seconds), "game" (game time), "frame" and "kind".
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gh {

class EventStream {
public:
    ~EventStream();
    // "-" is standard output. False if the file cannot be opened.
    bool Open(const std::string& path);
    // False when some of the stream could not be written (a full disk).
    bool Close();
    bool Enabled() const { return out_ != nullptr; }
    // Adds t, game, frame and kind to the fields and writes the line.
    void Emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());

private:
    FILE* out_ = nullptr;
    bool ownsFile_ = false;
};

EventStream& Events();
// Shorthand: Events().Emit(kind, fields) only when the stream is open.
inline void EmitEvent(std::string_view kind, nlohmann::json fields = nlohmann::json::object()) {
    if (Events().Enabled()) Events().Emit(kind, std::move(fields));
}

}  // namespace gh
