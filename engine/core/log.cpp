/*
 * Sends log lines to standard error and to one replaceable listener.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace gh {

namespace {
// Built on first use, so logging during static initialisation finds a valid listener object.
LogListener& Listener() {
    static LogListener l;
    return l;
}
bool gEcho = true;
bool gWarningsOnly = false;
}  // namespace

static void Write(std::string_view text, bool warning) {
    if (gEcho && (warning || !gWarningsOnly)) std::fprintf(stderr, "%s%.*s\n", warning ? "warning: " : "", int(text.size()), text.data());
    // The echo settings do not apply here: an installed listener gets every line.
    if (Listener()) Listener()(text, warning);
}

void Log(std::string_view text) { Write(text, false); }
void LogWarning(std::string_view text) { Write(text, true); }
void SetLogListener(LogListener listener) { Listener() = std::move(listener); }
void SetLogEcho(bool echo) { gEcho = echo; }
void SetLogEchoWarningsOnly(bool warningsOnly) { gWarningsOnly = warningsOnly; }

}  // namespace gh
