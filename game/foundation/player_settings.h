// player_settings.h - the controls of the options as the store keeps them: their first-run
// set-up, the desktop actions a player may put on other keys, and the touch layout's moves.
// Depends on: engine/core (store, settings), engine/input (the key remap), game/foundation/keys.h.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace gh {

// Writes the controls' first-run values once ("ControlsSetUp"): on a new installation and on a
// store from before they existed, so no reader ever finds them missing. Then hands the stored
// key bindings to the input and the flash setting to the renderer. Run wherever play can start.
void SetUpControlSettings();

// "reduce flashes" as the renderer reads it: the application setting render.reduceFlashes.
void ApplyReduceFlashes();

// --- desktop key bindings --------------------------------------------------------------------
struct KeyAction {
    const char* name;        // store key "Key.<name>"
    const char* defaultKey;  // the key the game's hotkeys and movement are written for
};
std::span<const KeyAction> KeyActions();
// The key an action is on now.
std::string BoundKey(size_t action);
enum class BindResult { Bound, Taken, NotBindable };
// Puts the action on the key and applies it at once. Refused when another action has the key
// (takenBy then names that action) or the key cannot be bound (Escape, Return, the arrows...).
BindResult BindKey(size_t action, std::string_view key, size_t* takenBy = nullptr);
// Every action back on its own key.
void ResetKeyBindings();
// The stored bindings as the input's remap.
void ApplyKeyBindings();
// Counts the times the bindings were applied, so that texts naming keys know when to look again.
uint32_t KeyBindingsVersion();

// --- touch layout ------------------------------------------------------------------------------
// The store key of a dragged control's move on one screen size: axis 'x' or 'y'.
std::string TouchLayoutKey(Vec2 screen, std::string_view control, char axis);

}  // namespace gh
