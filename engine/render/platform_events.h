// platform_events.h - engine-internal: the window's SDL events, for modules that read the
// platform directly (input). The render subsystem pumps events at the start of each frame and
// hands every one to the hooks in the order they were added. Game code never includes this.
#pragma once
#include <functional>

union SDL_Event;

namespace gh {

// Returns an id for RemovePlatformEventHook.
int AddPlatformEventHook(std::function<void(const SDL_Event&)> hook);
void RemovePlatformEventHook(int id);

}  // namespace gh
