// input_internal.h - what the subsystem and the SDL translation share inside the input module.
#pragma once

namespace gh::input_detail {

void BeginInputFrame();
void EndInputFrame();
void LoseFocus();
// The SDL side shows/hides and grabs the pointer when capture changes.
void SetCaptureApplier(void (*apply)(bool));
// A press arrived while the devices are muted (the SDL side tells).
void NoteMutedPress();
// The SDL side rumbles the gamepad (or the phone in the browser).
void SetVibrationApplier(void (*apply)(float strength, float seconds));

// input_sdl.cpp: hooks platform events and opens game controllers (false without a window).
bool StartDeviceInput();
void StopDeviceInput();

}  // namespace gh::input_detail
