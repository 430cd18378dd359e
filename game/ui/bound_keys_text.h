// bound_keys_text.h - BoundKeysText: a text that names the desktop keys in force. Its translations
// (the TranslateTextScript beside it) name actions in braces, "{Jump} jump", and this fills in the
// key each action is on now, in the player's language ("Leertaste springen"); "{Move}" names the
// four walking keys at once ("WASD"). It follows a remap or a language change at once, also while
// shown. Depends on: engine/core, engine/ui (Text), game/foundation/player_settings.h,
//         game/menus/translate_text_script.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

// Full: the name the controls window's key buttons show. Brief: the help line's, where a long
// name has a shorter form players of the language know ("PgDn", "Пр. Shift").
enum class KeyLabelForm { Full, Brief };

// A key as a keyboard in the given language labels it: "space" -> "Leertaste" (German), "left
// shift" -> "Shift", "keypad 4" -> "Num 4", a letter in capitals. Unknown languages read English.
std::string KeyLabel(std::string_view key, int language, KeyLabelForm form = KeyLabelForm::Full);

// The template with every "{Action}" replaced by the brief label of the key that action is on,
// tied to the word after it by a no-break space (as are the words of a label). An unknown name
// in braces is left as it is and reported through `unknown`.
std::string FillBoundKeys(std::string_view text, int language, std::string* unknown = nullptr);

class BoundKeysText : public Behaviour {
public:
    void OnActivate() override;
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<BoundKeysText>& t);

private:
    void Refresh();
    std::string authored_;  // the Text as loaded: the template when there is no translation
    std::string shown_;     // what this wrote last; anything else there was written over it
    int language_ = -1;
    uint32_t bindings_ = 0;
    bool reported_ = false;
};

}  // namespace gh
