// translate_text_script.h - TranslateTextScript: one text in ten languages, written into the
// Text on the same object for the stored "Language" each time the object becomes active.
// Depends on: engine/core, engine/ui (Text), game/foundation.
#pragma once
#include <string>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class Text;

class TranslateTextScript : public Behaviour {
public:
    static constexpr int kLanguageCount = 10;

    // --- fields, in declared order (0, 2, 1, then 3 to 9) ---------------------------------------
    std::string languageText0;
    std::string languageText2;
    std::string languageText1;
    std::string languageText3;
    std::string languageText4;
    std::string languageText5;
    std::string languageText6;
    std::string languageText7;
    std::string languageText8;
    std::string languageText9;
    Ref<Text> label;  // the Text on this object, taken at each activation

    void UpdateLang();
    // The field for a language index, or null outside 0 to 9.
    const std::string* TextFor(int language) const;

    void OnActivate() override;
    uint8_t Steps() const override { return 0; }
    static void Describe(TypeBuilder<TranslateTextScript>& t);
};

}  // namespace gh
