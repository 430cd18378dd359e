/*
 * Writes events as single JSON lines to a file or standard output, stamped from the global clock.
 * One process-wide stream holds the handle, and while it is null Emit does nothing. Opening a
 * stream first closes the previous one.
 */
#include "engine/core/events.h"

#include <cmath>

#include "engine/core/time.h"

namespace gh {

EventStream& Events() {
    static EventStream e;
    return e;
}

EventStream::~EventStream() { Close(); }

bool EventStream::Open(const std::string& path) {
    Close();
    if (path == "-") {
        out_ = stdout;
        ownsFile_ = false;
        return true;
    }
    out_ = std::fopen(path.c_str(), "w");
    ownsFile_ = out_ != nullptr;
    return out_ != nullptr;
}

bool EventStream::Close() {
    bool ok = true;
    // Emit ignores write results; ferror reports those earlier failures here.
    if (out_) ok = std::fflush(out_) == 0 && !std::ferror(out_);
    // fclose stands first in the condition so the file is closed even when the flush failed.
    if (out_ && ownsFile_) ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    ownsFile_ = false;
    return ok;
}

// Times are rounded to microseconds so the text is stable across compilers and runs.
static double Round6(double v) { return std::round(v * 1e6) / 1e6; }

void EventStream::Emit(std::string_view kind, nlohmann::json fields) {
    if (!out_) return;
    const Time& t = GameTime();
    nlohmann::ordered_json line;
    line["t"] = Round6(t.unscaledTime);
    line["game"] = Round6(t.time);
    line["frame"] = t.frame;
    line["kind"] = std::string(kind);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Invalid UTF-8 is replaced; the default handler would throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    if (out_ == stdout) std::fflush(out_);
}

}  // namespace gh
