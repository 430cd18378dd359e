#include "game/ui/credits_roll.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/foundation/names.h"
#include "game/ui/in_game_ui_control.h"

namespace gh {

GH_REGISTER_TYPE(CreditsRoll);

void CreditsRoll::Describe(TypeBuilder<CreditsRoll>& t) {
    t.Field("window", &CreditsRoll::window)
        .Field("cards", &CreditsRoll::cards)
        .Field("cardSeconds", &CreditsRoll::cardSeconds)
        .Field("fadeSeconds", &CreditsRoll::fadeSeconds)
        .Op("Play", &CreditsRoll::Play)
        .Op("Skip", &CreditsRoll::Skip);
}

void CreditsRoll::OnStart() {
    if (Object* canvas = FindObject(names::kCanvas)) ui_ = canvas->Get<InGameUIControl>();
    if (!ui_) LogWarning("CreditsRoll on " + Owner()->Path() + ": no InGameUIControl on \"Canvas\" to go on with");
    if (Object* m = FindObject("MinimapCamera")) minimap_ = m->Get<Camera>();
    // Each text fades from the alpha the scene gave it, so dim lines stay dim.
    texts_.clear();
    for (const ObjectRef& card : cards) {
        std::vector<CardText> list;
        if (Object* c = card.get())
            for (Text* t : c->GetAllInChildren<Text>(true)) list.push_back({t, t->color.a});
        texts_.push_back(std::move(list));
    }
    if (Object* w = window.get()) w->SetActive(false);
}

void CreditsRoll::Play() {
    if (playing_ || finished_) return;
    playing_ = true;
    elapsed_ = 0;
    if (ui_ && ui_->levelCompleteWindow) ui_->levelCompleteWindow->SetActive(false);
    // Nothing of the house shows through the last words.
    if (Camera* m = minimap_.get()) m->SetEnabled(false);
    if (Object* w = window.get()) w->SetActive(true);
    ShowCard(0);
}

void CreditsRoll::Skip() {
    if (playing_) Finish();
}

// Real time: the roll goes on whatever a window did to the time scale.
void CreditsRoll::OnFrame() {
    if (!playing_) return;
    elapsed_ += GameTime().unscaledDelta;
    const float card = std::max(0.5f, cardSeconds);
    const int index = int(elapsed_ / card);
    if (index >= int(cards.size())) return Finish();
    if (index != current_) ShowCard(index);
    // Fade in, hold, fade out.
    const float into = elapsed_ - float(index) * card;
    const float fade = std::clamp(fadeSeconds, 0.0f, card / 2);
    const float k = fade > 0 ? std::clamp(std::min(into, card - into) / fade, 0.0f, 1.0f) : 1.0f;
    if (size_t(index) < texts_.size())
        for (CardText& t : texts_[size_t(index)])
            if (Text* text = t.text.get()) text->color.a = t.alpha * k;
}

void CreditsRoll::ShowCard(int index) {
    current_ = index;
    for (size_t i = 0; i < cards.size(); ++i)
        if (Object* c = cards[i].get()) c->SetActive(int(i) == index);
}

// Ends once: on to wherever the level's continue leads, with its rewarded video asked for.
void CreditsRoll::Finish() {
    if (finished_) return;
    finished_ = true;
    playing_ = false;
    current_ = -1;
    if (ui_) ui_->ContinueGame();
}

}  // namespace gh
