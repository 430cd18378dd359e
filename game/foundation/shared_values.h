// shared_values.h - class-level values that live for the whole run. Each is kept with its class
// (StartMenuScript::levelToLoad and so on, as references to these); they start as below at launch.
#pragma once

namespace gh::shared {

inline int levelToLoad = 0;      // StartMenuScript: the level the loading screen loads next
inline int controlType = 0;      // ControlChangeScript: 0 swipe, 1 joystick
inline int playerStage = 1;      // MinMapCamScript: the stage the player last entered
inline bool remoteAdsOff = false;  // AdvertiseScript: interstitials switched off remotely

// Back to launch values (tests start each case as a fresh run).
inline void ResetForNewRun() {
    levelToLoad = 0;
    controlType = 0;
    playerStage = 1;
    remoteAdsOff = false;
}

}  // namespace gh::shared
