/*
 * Keeps the player's control options in the persistent store and passes the key bindings and the
 * flash setting on to the systems that use them. A binding is stored per action as a number,
 * BoundKey turns it into a key name, and ApplyKeyBindings builds the input's remap from those
 * names. BindKey and ResetKeyBindings write the store first and then apply, so the remap is
 * rebuilt from what was saved.
 */
#include "game/foundation/player_settings.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/store.h"
#include "engine/input/input.h"
#include "game/foundation/keys.h"

namespace gh {

void SetUpControlSettings() {
    PersistentStore& store = Store();
    // A flag never written reads 0, so the defaults go in once and later calls leave the player's
    // choices alone.
    if (store.GetInt(keys::kControlsSetUp) == 0) {
        store.SetInt(keys::kControlsSetUp, 1);
        store.SetFloat(keys::kLookScaleX, keys::kFirstLookScale);
        store.SetFloat(keys::kLookScaleY, keys::kFirstLookScale);
        store.SetInt(keys::kInvertLookY, keys::kFirstInvertLookY);
        store.SetFloat(keys::kFieldOfView, keys::kFirstFieldOfView);
        store.SetInt(keys::kReduceFlashes, keys::kFirstReduceFlashes);
        store.SetInt(keys::kVibration, keys::kFirstVibration);
        store.SetInt(keys::kLeftHanded, keys::kFirstLeftHanded);
    }
    // Outside the guard, because the remap and the override have to be set from the store even
    // when the defaults were written long ago.
    ApplyKeyBindings();
    ApplyReduceFlashes();
}

void ApplyReduceFlashes() {
    AppSettings().Override("render.reduceFlashes", Store().GetInt(keys::kReduceFlashes) != 0 ? "true" : "false", nullptr);
}

// --- key bindings ----------------------------------------------------------------------------

namespace {

// The index identifies an action in the calls, and the earlier entry wins a shared key. The name
// forms the store key, so renaming an action loses its saved binding, while reordering does not.
constexpr KeyAction kActions[] = {
    {"Forward", "w"}, {"Back", "s"},  {"Left", "a"},   {"Right", "d"},  {"Jump", "space"}, {"Run", "left shift"},
    {"Take", "e"},    {"Throw", "q"}, {"Door", "f"},   {"Unlock", "r"}, {"Hide", "h"},     {"Eat", "g"},
    {"Trap", "x"},    {"Use", "c"},   {"SwitchOff", "v"}, {"Task", "t"},
};

std::string StoreKey(size_t action) { return std::string(keys::kKeyBindingPrefix) + kActions[action].name; }

uint32_t gBindingsVersion = 0;

}  // namespace

std::span<const KeyAction> KeyActions() { return kActions; }

std::string BoundKey(size_t action) {
    if (action >= std::size(kActions)) return "";
    const int v = Store().GetInt(StoreKey(action));
    const auto keys = BindableKeys();
    // Stored numbers start at 1: 3 means keys[2]. Zero, a negative or a number past the list falls
    // through to the default key.
    if (v >= 1 && size_t(v) <= keys.size()) return keys[size_t(v - 1)];
    return kActions[action].defaultKey;
}

BindResult BindKey(size_t action, std::string_view key, size_t* takenBy) {
    const int index = BindableKeyIndex(key);
    if (action >= std::size(kActions) || index < 0) return BindResult::NotBindable;
    // Default keys count as well: Take cannot move to "q" while Throw is still on it.
    for (size_t other = 0; other < std::size(kActions); ++other)
        if (other != action && BoundKey(other) == key) {
            if (takenBy) *takenBy = other;
            return BindResult::Taken;
        }
    Store().SetInt(StoreKey(action), key == kActions[action].defaultKey ? 0 : index + 1);
    ApplyKeyBindings();
    return BindResult::Bound;
}

void ResetKeyBindings() {
    for (size_t a = 0; a < std::size(kActions); ++a) Store().SetInt(StoreKey(a), 0);
    ApplyKeyBindings();
}

void ApplyKeyBindings() {
    std::vector<KeyRemap> remap;
    for (size_t a = 0; a < std::size(kActions); ++a) {
        const std::string key = BoundKey(a);
        if (key == kActions[a].defaultKey) continue;
        // A store edited by hand may put two actions on one key: the first keeps it.
        bool taken = false;
        for (size_t b = 0; b < a; ++b) taken = taken || BoundKey(b) == key;
        if (taken) {
            LogWarning("settings: " + StoreKey(a) + " is on \"" + key + "\", which another action has; it stays on \"" +
                       kActions[a].defaultKey + "\"");
            continue;
        }
        // Take moved to "p" gives {"p", "e"}: the bound key first, then the key the game's code
        // asks for.
        remap.push_back({key, kActions[a].defaultKey});
    }
    // Called with an empty list too, which is what a full reset produces.
    SetKeyRemap(std::move(remap));
    ++gBindingsVersion;
}

uint32_t KeyBindingsVersion() { return gBindingsVersion; }

// --- touch layout ------------------------------------------------------------------------------

std::string TouchLayoutKey(Vec2 screen, std::string_view control, char axis) {
    // Rounding keeps the key steady for fractional sizes: 843.6 by 390.2 gives "844x390".
    return std::string(keys::kTouchLayoutPrefix) + std::to_string(int(std::lround(screen.x))) + "x" +
           std::to_string(int(std::lround(screen.y))) + "." + std::string(control) + "." + axis;
}

}  // namespace gh
