// hud_cues.h - HudCues and CatchView: what the in-game interface tells the player without words.
//
// HudCues (on "Canvas", beside InGameUIControl): the crosshair lights while something under it
//         can be taken or opened (the pick, door or padlock control is up); the start-of-level
//         notice steps aside while any window is open or the player has been caught.
// CatchView (on "Canvas"): the moment of the catch as the player sees it: the view swings to the
//         face of the clown that caught them, lunges at it and shakes, a red flash floods the
//         screen and fades, and the minimap steps aside so nothing covers the clown.
// Depends on: engine/core, engine/render (Camera), engine/ui (Image), InGameUIControl,
//         FirstPersonController, ClownsAI.
#pragma once
#include "engine/core/object.h"
#include "engine/core/registry.h"

#include <vector>

namespace gh {

class Image;
class Camera;
class InGameUIControl;
class TouchLayout;
class FirstPersonController;

class HudCues : public Behaviour {
public:
    Ref<Image> crosshair;
    std::vector<ObjectRef> aimOnly;  // shown, like the crosshair, only while the player looks around
    Color idleColor{0.93f, 0.89f, 0.8f, 0.5f};
    Color litColor{1.0f, 0.8f, 0.3f, 1.0f};
    float litScale = 1.35f;  // the lit crosshair grows a little

    // True while the crosshair shows the lit look.
    bool CrosshairLit() const { return lit_; }

    void OnStart() override;
    void OnFrame() override;
    uint8_t Steps() const override { return kStepFrame; }
    static void Describe(TypeBuilder<HudCues>& t);

private:
    Ref<InGameUIControl> ui_;
    Ref<TouchLayout> layout_;  // the notice also gives way to the layout editor
    bool lit_ = false;
    bool noticeAside_ = false;
};

class CatchView : public Behaviour {
public:
    Ref<Image> flash;                // full-screen red, above the HUD and below the windows
    float turnSeconds = 0.35f;       // to swing round to the clown's face
    float lungeSeconds = 0.22f;      // the clown's face rushes in
    float lungeDistance = 1.1f;      // metres the view moves towards the face
    float shakeSeconds = 0.9f;
    float shakeDegrees = 3.0f;
    float faceHeight = 1.8f;         // metres above the clown's feet
    float flashPeak = 0.7f;          // alpha at the flash's peak
    float flashRest = 0.16f;         // alpha it fades to while the caught window waits

    // Seconds since the catch began (-1 before it).
    float CatchTime() const { return started_ ? elapsed_ : -1.0f; }

    void OnStart() override;
    void OnLateFrame() override;
    uint8_t Steps() const override { return kStepLate; }
    static void Describe(TypeBuilder<CatchView>& t);

private:
    Object* CatchingClown() const;
    Ref<FirstPersonController> player_;
    Ref<Camera> minimap_;
    ObjectRef clown_;
    bool started_ = false;
    bool softFlash_ = false;  // the options' "reduce flashes", read when the catch begins
    static constexpr float kSoftFlashRise = 0.6f;
    float elapsed_ = 0;
    Quat startRotation_{1, 0, 0, 0};
    Vec3 startPosition_{0};
};

}  // namespace gh
