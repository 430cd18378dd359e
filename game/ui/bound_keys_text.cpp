#include "game/ui/bound_keys_text.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/ui/ui.h"
#include "game/foundation/keys.h"
#include "game/foundation/player_settings.h"
#include "game/menus/translate_text_script.h"

namespace gh {

GH_REGISTER_TYPE(BoundKeysText);

namespace {

constexpr int kLanguages = TranslateTextScript::kLanguageCount;

// Keys whose caps carry a word, in the interface's language order (English, Russian, German,
// French, Spanish, Portuguese, Italian, Turkish, Polish, Ukrainian). The left-hand modifiers go
// by their plain names, as players call them; Russian and Ukrainian keyboards print the English.
struct NamedKey {
    const char* key;
    const char* label[kLanguages];
};
constexpr NamedKey kNamedKeys[] = {
    {"space", {"Space", "Space", "Leertaste", "Espace", "Espacio", "Espaço", "Spazio", "Boşluk", "Spacja", "Space"}},
    {"left shift", {"Shift", "Shift", "Shift", "Maj", "Shift", "Shift", "Shift", "Shift", "Shift", "Shift"}},
    {"right shift",
     {"Right Shift", "Правый Shift", "Shift rechts", "Maj droite", "Shift derecho", "Shift direito", "Shift destro",
      "Sağ Shift", "Prawy Shift", "Правий Shift"}},
    {"left ctrl", {"Ctrl", "Ctrl", "Strg", "Ctrl", "Ctrl", "Ctrl", "Ctrl", "Ctrl", "Ctrl", "Ctrl"}},
    {"right ctrl",
     {"Right Ctrl", "Правый Ctrl", "Strg rechts", "Ctrl droite", "Ctrl derecho", "Ctrl direito", "Ctrl destro",
      "Sağ Ctrl", "Prawy Ctrl", "Правий Ctrl"}},
    {"left alt", {"Alt", "Alt", "Alt", "Alt", "Alt", "Alt", "Alt", "Alt", "Alt", "Alt"}},
    {"right alt", {"Right Alt", "Правый Alt", "Alt Gr", "Alt Gr", "Alt Gr", "Alt Gr", "Alt Gr", "Alt Gr", "Prawy Alt",
                   "Правий Alt"}},
    {"tab", {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}},
    {"capslock", {"Caps Lock", "Caps Lock", "Feststell", "Verr Maj", "Bloq Mayús", "Caps Lock", "Bloc Maiusc",
                  "Caps Lock", "Caps Lock", "Caps Lock"}},
    {"insert", {"Insert", "Insert", "Einfg", "Inser", "Insert", "Insert", "Ins", "Insert", "Insert", "Insert"}},
    {"delete", {"Delete", "Delete", "Entf", "Suppr", "Supr", "Delete", "Canc", "Delete", "Delete", "Delete"}},
    {"home", {"Home", "Home", "Pos1", "Origine", "Inicio", "Home", "Home", "Home", "Home", "Home"}},
    {"end", {"End", "End", "Ende", "Fin", "Fin", "End", "Fine", "End", "End", "End"}},
    {"pageup", {"Page Up", "Page Up", "Bild auf", "Pg préc", "Re Pág", "Page Up", "Pag Su", "Page Up", "Page Up",
                "Page Up"}},
    {"pagedown", {"Page Down", "Page Down", "Bild ab", "Pg suiv", "Av Pág", "Page Down", "Pag Giù", "Page Down",
                  "Page Down", "Page Down"}},
};

// Shorter forms for the help line, where the full names of some languages make it too long for a
// phone's page: the abbreviations keyboards print (PgUp, Del, Ins) and "right" cut as players of
// the language write it ("Пр. Shift", "Shift dx"). "" keeps the full name.
struct BriefKey {
    const char* key;
    const char* label[kLanguages];
};
constexpr BriefKey kBriefKeys[] = {
    {"right shift", {"", "Пр. Shift", "", "", "", "", "Shift dx", "", "", "Пр. Shift"}},
    {"right ctrl", {"", "Пр. Ctrl", "", "", "", "", "Ctrl dx", "", "", "Пр. Ctrl"}},
    {"right alt", {"", "Пр. Alt", "", "", "", "", "", "", "", "Пр. Alt"}},
    {"capslock", {"", "Caps", "", "", "", "", "", "", "", "Caps"}},
    {"insert", {"", "Ins", "", "", "", "", "", "", "", "Ins"}},
    {"delete", {"", "Del", "", "", "", "", "", "", "", "Del"}},
    {"pageup", {"", "PgUp", "", "", "", "", "", "", "", "PgUp"}},
    {"pagedown", {"", "PgDn", "", "", "", "", "", "", "", "PgDn"}},
};

// The actions a template may name, as KeyActions() calls them.
int ActionIndex(std::string_view name) {
    const auto actions = KeyActions();
    for (size_t a = 0; a < actions.size(); ++a)
        if (name == actions[a].name) return int(a);
    return -1;
}

// The four walking keys: one word when each is a single character ("WASD", "ZQSD"), else apart,
// with a word they all begin with said once ("Num 8/4/5/6").
std::string MoveLabel(int language, KeyLabelForm form) {
    const char* order[] = {"Forward", "Left", "Back", "Right"};
    std::string labels[4];
    bool single = true;
    for (size_t i = 0; i < 4; ++i) {
        labels[i] = KeyLabel(BoundKey(size_t(ActionIndex(order[i]))), language, form);
        single = single && labels[i].size() == 1;
    }
    if (single) return labels[0] + labels[1] + labels[2] + labels[3];
    const size_t space = labels[0].rfind(' ');
    std::string shared = space == std::string::npos ? "" : labels[0].substr(0, space + 1);
    for (const std::string& l : labels)
        if (!l.starts_with(shared) || l.size() == shared.size()) shared.clear();
    std::string out = shared;
    for (size_t i = 0; i < 4; ++i) out += (i ? "/" : "") + labels[i].substr(shared.size());
    return out;
}

}  // namespace

std::string KeyLabel(std::string_view key, int language, KeyLabelForm form) {
    if (language < 0 || language >= kLanguages) language = 0;
    if (form == KeyLabelForm::Brief)
        for (const BriefKey& k : kBriefKeys)
            if (key == k.key && *k.label[language]) return k.label[language];
    for (const NamedKey& k : kNamedKeys)
        if (key == k.key) return k.label[language];
    if (key.starts_with("keypad ")) return "Num " + std::string(key.substr(7));
    std::string label(key);
    for (char& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
    return label;
}

std::string FillBoundKeys(std::string_view text, int language, std::string* unknown) {
    // A key keeps to the line of the word after it, and a key of two words stays whole: "Caps
    // Lock run" never breaks anywhere but before or after it.
    constexpr std::string_view kNoBreakSpace = "\xc2\xa0";  // U+00A0 in UTF-8
    auto glued = [&](std::string label) {
        std::string out;
        for (char c : label) {
            if (c == ' ') out.append(kNoBreakSpace);
            else out.push_back(c);
        }
        return out;
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('{', i);
        const size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::string_view name = text.substr(open + 1, close - open - 1);
        i = close + 1;
        const int action = ActionIndex(name);
        if (name != "Move" && action < 0) {
            out.append(text.substr(open, close - open + 1));
            if (unknown && unknown->empty()) *unknown = std::string(name);
            continue;
        }
        out += glued(name == "Move" ? MoveLabel(language, KeyLabelForm::Brief)
                                    : KeyLabel(BoundKey(size_t(action)), language, KeyLabelForm::Brief));
        if (i < text.size() && text[i] == ' ') {
            out.append(kNoBreakSpace);
            ++i;
        }
    }
    return out;
}

void BoundKeysText::Describe(TypeBuilder<BoundKeysText>&) {}

void BoundKeysText::OnActivate() {
    if (const Text* t = Owner()->Get<Text>(); t && authored_.empty()) authored_ = t->text;
    language_ = -1;  // the translation beside it has just written its template over the text
    Refresh();
}

void BoundKeysText::OnFrame() { Refresh(); }

void BoundKeysText::Refresh() {
    Text* label = Owner()->Get<Text>();
    if (!label) return;
    const int language = Store().GetInt(keys::kLanguage);
    const uint32_t bindings = KeyBindingsVersion();
    if (language == language_ && bindings == bindings_ && label->text == shown_) return;
    language_ = language;
    bindings_ = bindings;
    const auto* translation = Owner()->Get<TranslateTextScript>();
    const std::string* text = translation ? translation->TextFor(language) : nullptr;
    std::string unknown;
    shown_ = FillBoundKeys(text ? *text : authored_, language, &unknown);
    label->text = shown_;
    if (!unknown.empty() && !reported_) {
        reported_ = true;
        LogWarning(Owner()->Path() + ": BoundKeysText: no action \"" + unknown + "\" to name a key for");
    }
}

}  // namespace gh
