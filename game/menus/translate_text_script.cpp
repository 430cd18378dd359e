// translate_text_script.cpp - a text in the stored interface language.
#include "game/menus/translate_text_script.h"

#include "engine/core/store.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"

namespace gh {

// The label is taken before UpdateLang, which writes through it. Running at each activation is
// what lets a hidden and reshown window pick up a changed language.
void TranslateTextScript::OnActivate() {
    label = Owner()->Get<Text>();
    UpdateLang();
}

// Returns the address of the member, not a copy, so it is valid only as long as this object. Null
// means an unknown language, which keeps it distinct from a translation that is empty.
const std::string* TranslateTextScript::TextFor(int language) const {
    switch (language) {
        case 0: return &languageText0;
        case 1: return &languageText1;
        case 2: return &languageText2;
        case 3: return &languageText3;
        case 4: return &languageText4;
        case 5: return &languageText5;
        case 6: return &languageText6;
        case 7: return &languageText7;
        case 8: return &languageText8;
        case 9: return &languageText9;
        default: return nullptr;
    }
}

void TranslateTextScript::UpdateLang() {
    // Outside 0 to 9 the text stays as authored; an empty translation empties the widget.
    const std::string* text = TextFor(Store().GetInt(keys::kLanguage));
    // Also does nothing when the object has no Text, or when UpdateLang is called before the first
    // activation has set the label.
    if (text && label) label->text = *text;
}

// Listed in the header's order, 0, 2, 1, then 3 to 9. Each name is paired with its own member, so
// the order does not affect which text TextFor picks.
void TranslateTextScript::Describe(TypeBuilder<TranslateTextScript>& t) {
    t.Field("languageText0", &TranslateTextScript::languageText0)
        .Field("languageText2", &TranslateTextScript::languageText2)
        .Field("languageText1", &TranslateTextScript::languageText1)
        .Field("languageText3", &TranslateTextScript::languageText3)
        .Field("languageText4", &TranslateTextScript::languageText4)
        .Field("languageText5", &TranslateTextScript::languageText5)
        .Field("languageText6", &TranslateTextScript::languageText6)
        .Field("languageText7", &TranslateTextScript::languageText7)
        .Field("languageText8", &TranslateTextScript::languageText8)
        .Field("languageText9", &TranslateTextScript::languageText9)
        .Field("label", &TranslateTextScript::label)
        .Op("UpdateLang", &TranslateTextScript::UpdateLang);
}

GH_REGISTER_TYPE(TranslateTextScript);

}  // namespace gh
