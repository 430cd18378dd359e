// input_subsystem.cpp - the frame hook of the input module and its scene component.
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/input/input_internal.h"

namespace gh {

InputSubsystem::InputSubsystem(bool useDevices) : wantDevices_(useDevices) {}

InputSubsystem::~InputSubsystem() { Shutdown(); }

void InputSubsystem::BeginFrame() {
    // The window may be made after this subsystem: look for it at the first frame.
    if (wantDevices_ && !devicesTried_) {
        devicesTried_ = true;
        useDevices_ = input_detail::StartDeviceInput();
    }
    input_detail::BeginInputFrame();
}
void InputSubsystem::EndFrame() { input_detail::EndInputFrame(); }

// Keys held while the window was away would otherwise stay down for ever.
void InputSubsystem::FocusChanged(bool focused) {
    if (!focused) input_detail::LoseFocus();
}

void InputSubsystem::Shutdown() {
    if (useDevices_) input_detail::StopDeviceInput();
    useDevices_ = false;
}

// ---------------------------------------------------------------------------------------------
// DesktopInput: a scene's tuning of the desktop and gamepad mapping, and an optional key that
// captures the pointer (so mouse motion looks around without holding the right button).
namespace {

class DesktopInput : public Component {
public:
    float mouseSwipeScale = MappingScales{}.mouseSwipe;
    float mouseLookScale = MappingScales{}.mouseLook;
    float padSwipeScale = MappingScales{}.padSwipe;
    float padDeadZone = MappingScales{}.padDeadZone;
    std::string captureKey;

    static void Describe(TypeBuilder<DesktopInput>& t) {
        t.Field("mouseSwipeScale", &DesktopInput::mouseSwipeScale)
            .Field("mouseLookScale", &DesktopInput::mouseLookScale)
            .Field("padSwipeScale", &DesktopInput::padSwipeScale)
            .Field("padDeadZone", &DesktopInput::padDeadZone)
            .Field("captureKey", &DesktopInput::captureKey);
    }

    uint8_t Steps() const override { return kStepFrame; }

    void OnActivate() override {
        MappingScales s = GetMappingScales();
        s.mouseSwipe = mouseSwipeScale;
        s.mouseLook = mouseLookScale;
        s.padSwipe = padSwipeScale;
        if (padDeadZone < 0 || padDeadZone >= 1) {
            LogWarning("DesktopInput on " + Owner()->Path() + ": padDeadZone " + std::to_string(padDeadZone) +
                       " is outside [0, 1); keeping " + std::to_string(s.padDeadZone));
        } else {
            s.padDeadZone = padDeadZone;
        }
        SetMappingScales(s);
    }
    void OnDeactivate() override {
        SetMappingScales(MappingScales{});
        SetPointerCaptured(false);
    }
    void OnFrame() override {
        if (!captureKey.empty() && KeyPressed(captureKey)) SetPointerCaptured(!PointerCaptured());
    }
};

}  // namespace

void RegisterInputTypes() { RegisterType<DesktopInput>("DesktopInput"); }

}  // namespace gh
