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
};
// The type of a persisted key, or null for a name the game does not use.
inline const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& k : kAll)
        if (k.name == name) return &k;
    return nullptr;
}

}  // namespace gh::keys
