// log.h - the debug log. Lines go to standard error and to the event stream; never to the player.
#pragma once
#include <string>
#include <string_view>
#include <functional>

namespace gh {

void Log(std::string_view text);
// Warnings are for content and engine problems (bad files, missing assets); same stream, marked.
void LogWarning(std::string_view text);

// One listener at a time (the event stream); tests may install their own.
using LogListener = std::function<void(std::string_view text, bool warning)>;
void SetLogListener(LogListener listener);
// Echo to standard error (on by default; tests and benchmarks turn it off).
void SetLogEcho(bool echo);
// Echo only warnings (the game's own chatter stays in the event stream).
void SetLogEchoWarningsOnly(bool warningsOnly);

}  // namespace gh
