// keys.h - the persisted settings: key names, their types and the first-run values.
#pragma once
#include <string_view>

namespace gh::keys {

inline constexpr std::string_view kFirstTimeInGame = "1stTimeInGame";  // int, 1 once first-run set-up ran
inline constexpr std::string_view kSensitivity = "Sensitivity";        // float, look sensitivity
inline constexpr std::string_view kVolume = "Volume";                  // float 0..1, sound effects
inline constexpr std::string_view kMusicVolume = "MusicVolume";        // float 0..1, music
inline constexpr std::string_view kLanguage = "Language";              // int 0..9
inline constexpr std::string_view kContrType = "ContrType";            // int, 0 swipe, 1 joystick
inline constexpr std::string_view kCompletedLevels = "CompletedLevels";  // int, highest level won
inline constexpr std::string_view kAdsRemoved = "AdsRemoved";          // int, nonzero: no advertising
inline constexpr std::string_view kDifficulty = "Difficulty";          // int, -1 easy, 0 normal, 1 hard, 2 nightmare
inline constexpr std::string_view kCaptions = "Captions";              // int, nonzero: sound captions shown
// float, each level's best winning time in seconds of game time; 0 (never written) means none.
inline constexpr std::string_view kBestTime[] = {
    "BestTime1", "BestTime2",  "BestTime3",  "BestTime4",  "BestTime5",  "BestTime6",  "BestTime7", "BestTime8",
    "BestTime9", "BestTime10", "BestTime11", "BestTime12", "BestTime13", "BestTime14", "BestTime15"};
// The controls of the options. Look: yaw turns by Sensitivity x LookScaleX, pitch by
// 0.6 x Sensitivity x LookScaleY, so Sensitivity stays the one overall gain it always was.
inline constexpr std::string_view kLookScaleX = "LookScaleX";        // float 0.2..3, yaw gain on Sensitivity
inline constexpr std::string_view kLookScaleY = "LookScaleY";        // float 0.2..3, pitch gain on Sensitivity
inline constexpr std::string_view kInvertLookY = "InvertLookY";      // int, nonzero: up looks down
inline constexpr std::string_view kFieldOfView = "FieldOfView";      // float, vertical degrees of the view
inline constexpr std::string_view kReduceFlashes = "ReduceFlashes";  // int, nonzero: soft catch flash, calm lamps
inline constexpr std::string_view kVibration = "Vibration";          // int, nonzero: rumble on the catch and a trap
inline constexpr std::string_view kLeftHanded = "LeftHanded";        // int, nonzero: touch controls mirrored
// Set to 1 once the controls' first-run values above are written (older stores get them then).
inline constexpr std::string_view kControlsSetUp = "ControlsSetUp";  // int
// A dragged touch control, per screen size: "TouchLayout.844x390.JumpButton.x" (float, reference
// units moved from where the layout puts it). A key the game never wrote reads 0: not moved.
inline constexpr std::string_view kTouchLayoutPrefix = "TouchLayout.";
// A remapped desktop key: "Key.Take" (int, 1 + the key's index in the input's key list; 0 the
// action's own key).
inline constexpr std::string_view kKeyBindingPrefix = "Key.";

// First-run values, written in this order by the start menu's first-run set-up.
inline constexpr int kFirstTimeDone = 1;
inline constexpr float kFirstSensitivity = 4.9f;
inline constexpr int kFirstLanguage = 0;
inline constexpr float kFirstVolume = 1.0f;
inline constexpr float kFirstMusicVolume = 1.0f;
// Keys added later have first-run values equal to what a missing key reads, so older stores need
// no set-up: Difficulty 0 is Normal.
inline constexpr int kFirstDifficulty = 0;
inline constexpr int kFirstCaptions = 0;  // off until the player turns them on
// The controls' first-run values, written once by SetUpControlSettings (player_settings.h).
inline constexpr float kFirstLookScale = 1.0f;
inline constexpr int kFirstInvertLookY = 0;
inline constexpr float kFirstFieldOfView = 65.0f;
inline constexpr int kFirstReduceFlashes = 0;
inline constexpr int kFirstVibration = 1;
inline constexpr int kFirstLeftHanded = 0;
inline constexpr float kLookScaleMin = 0.2f, kLookScaleMax = 3.0f;
inline constexpr float kFieldOfViewMin = 50.0f, kFieldOfViewMax = 90.0f;

// The in-game sensitivity slider's maximum.
inline constexpr float kSensitivityMax = 40.0f;

enum class KeyType { Int, Float };
struct KeyInfo {
    std::string_view name;
    KeyType type;
};
inline constexpr KeyInfo kAll[] = {
    {kFirstTimeInGame, KeyType::Int}, {kSensitivity, KeyType::Float}, {kVolume, KeyType::Float},
    {kMusicVolume, KeyType::Float},   {kLanguage, KeyType::Int},      {kContrType, KeyType::Int},
    {kCompletedLevels, KeyType::Int}, {kAdsRemoved, KeyType::Int},
    {kDifficulty, KeyType::Int},      {kCaptions, KeyType::Int},
    {kBestTime[0], KeyType::Float},   {kBestTime[1], KeyType::Float},  {kBestTime[2], KeyType::Float},
    {kBestTime[3], KeyType::Float},   {kBestTime[4], KeyType::Float},  {kBestTime[5], KeyType::Float},
    {kBestTime[6], KeyType::Float},   {kBestTime[7], KeyType::Float},  {kBestTime[8], KeyType::Float},
    {kBestTime[9], KeyType::Float},   {kBestTime[10], KeyType::Float}, {kBestTime[11], KeyType::Float},
    {kBestTime[12], KeyType::Float},  {kBestTime[13], KeyType::Float}, {kBestTime[14], KeyType::Float},
    {kLookScaleX, KeyType::Float},    {kLookScaleY, KeyType::Float},   {kInvertLookY, KeyType::Int},
    {kFieldOfView, KeyType::Float},   {kReduceFlashes, KeyType::Int},  {kVibration, KeyType::Int},
    {kLeftHanded, KeyType::Int},      {kControlsSetUp, KeyType::Int},
};
// The type of a persisted key, or null for a name the game does not use.
inline const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& k : kAll)
        if (k.name == name) return &k;
    static constexpr KeyInfo kLayout{kTouchLayoutPrefix, KeyType::Float}, kBinding{kKeyBindingPrefix, KeyType::Int};
    if (name.size() > kTouchLayoutPrefix.size() && name.starts_with(kTouchLayoutPrefix)) return &kLayout;
    if (name.size() > kKeyBindingPrefix.size() && name.starts_with(kKeyBindingPrefix)) return &kBinding;
    return nullptr;
}

}  // namespace gh::keys
