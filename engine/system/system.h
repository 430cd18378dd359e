// system.h - what the game asks of the operating system: opening a store page in the browser.
// Depends on: engine/core (event stream, log).
#pragma once
#include <string>
#include <string_view>

namespace gh {

// Opens an http(s) address in the system browser, without a shell (no text of the address can
// run a command). Headless runs only report it. Every request goes to the event stream as "url".
// False when the address is refused (not http/https, control characters) or no browser started.
bool OpenUrl(std::string_view url);
// Headless runs and tests never start a browser.
void SetUrlOpeningEnabled(bool enabled);
// The check OpenUrl makes first.
bool IsOpenableUrl(std::string_view url);

}  // namespace gh
