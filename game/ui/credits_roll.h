// credits_roll.h - CreditsRoll: the end of the last house, a few cards after its level-complete
// window (the finale's line, the team, the libraries and their licences, a thank-you), each
// faded in and out in turn; a tap or a key skips to the end. At its end the interface goes on
// as the window's continue would have (InGameUIControl::ContinueGame). The last level binds
// that continue button to Play instead.
// Depends on: engine/core, engine/render (Camera), engine/ui (Text), InGameUIControl.
#pragma once
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class Camera;
class InGameUIControl;
class Text;

class CreditsRoll : public Behaviour {
public:
    ObjectRef window;              // the full-screen backdrop that holds the cards; hidden until Play
    std::vector<ObjectRef> cards;  // shown one after another
    float cardSeconds = 5.5f;      // each card's time on screen, fades included
    float fadeSeconds = 0.8f;

    static void Describe(TypeBuilder<CreditsRoll>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;

    // Bound to the last level's continue button.
    void Play();
    // Bound to the backdrop (a tap anywhere) and its keys.
    void Skip();

    bool Playing() const { return playing_; }
    // The card on screen now, -1 before the roll or after it.
    int CurrentCard() const { return playing_ ? current_ : -1; }

private:
    struct CardText {
        Ref<Text> text;
        float alpha = 1;
    };
    void ShowCard(int index);
    void Finish();

    Ref<InGameUIControl> ui_;
    Ref<Camera> minimap_;
    std::vector<std::vector<CardText>> texts_;  // each card's texts with their own alpha
    bool playing_ = false;
    bool finished_ = false;
    int current_ = -1;
    float elapsed_ = 0;
};

}  // namespace gh
