// names.h - the names the code shares with the scene content: scenes, tags, object names,
// layers, animation parameters, virtual input and keys. Case-sensitive, spelled as the content.
#pragma once
#include <string>
#include <string_view>

namespace gh::names {

// --- scenes ---------------------------------------------------------------------------------
inline constexpr int kStartupSceneIndex = 0;
// Logo and StartMenuLoad both load this scene, so whichever of them sits in the start-up scene,
// the way on is the same.
inline constexpr std::string_view kMainMenu = "MainMenu";
inline constexpr std::string_view kLoading = "Loading";
// SceneExit loads this scene on a press of kEscapeKey.
inline constexpr std::string_view kSchoolSceneMenu = "SchoolSceneMenu";
// keys::kBestTime has one name per level, so the count and that array must change together. A
// sixteenth name also needs its row in keys::kAll, or FindKey returns null for "BestTime16".
// LevelSceneName does not check its argument against this count: 15 gives "15", and 0, the launch
// value of levelToLoad, gives "0".
inline constexpr int kLevelCount = 15;
// A level's scene is named by its number in decimal.
inline std::string LevelSceneName(int level) { return std::to_string(level); }

// --- tags -----------------------------------------------------------------------------------
inline constexpr std::string_view kUntagged = "Untagged";
// The same text as kPlayer, but a tag, where kPlayer is an object's name; a rename in the content
// may touch just one of them.
inline constexpr std::string_view kPlayerTag = "Player";
inline constexpr std::string_view kEnemyTag = "Enemy";
inline constexpr std::string_view kPickTag = "Pick";
// Ends in the whole text of kTrapTag, so the two must be compared as full strings; a search for
// "Trap" would match both.
inline constexpr std::string_view kActiveTrapTag = "activeTrap";
inline constexpr std::string_view kTrapTag = "Trap";
inline constexpr std::string_view kDonutTag = "Donut";
inline constexpr std::string_view kLockTag = "Lock";
inline constexpr std::string_view kDoorTag = "Door";

// --- object names compared on the player's trigger entry and exit ---------------------------
inline constexpr std::string_view kBed = "Bed";
inline constexpr std::string_view kGoldKey = "GoldKey";
inline constexpr std::string_view kRedKey = "RedKey";
inline constexpr std::string_view kGreenKey = "GreenKey";
inline constexpr std::string_view kSafeKey = "SafeKey";
inline constexpr std::string_view kItemForActivate = "ItemForActivate";
inline constexpr std::string_view kItemForDisactivate = "ItemForDisactivate";
inline constexpr std::string_view kLoot = "Loot";
inline constexpr std::string_view kActivateObj = "ActivateObj";
// Capital A here, small a in kItemForDisactivate; the comparison is case-sensitive, so neither
// spelling can stand in for the other.
inline constexpr std::string_view kDisActivateObj = "DisActivateObj";
inline constexpr std::string_view kHome = "Home";

// --- objects looked up by name --------------------------------------------------------------
inline constexpr std::string_view kCanvas = "Canvas";
inline constexpr std::string_view kPlayer = "Player";
inline constexpr std::string_view kTrapsText = "TrapsText";
inline constexpr std::string_view kGhostModeButtonStartTasks = "GhostModeButtonStartTasks";
inline constexpr std::string_view kGhostModeButtonSettings = "GhostModeButtonSettings";
inline constexpr std::string_view kGhostModeButtonTasks = "GhostModeButtonTasks";

// --- layers ---------------------------------------------------------------------------------
inline constexpr std::string_view kDoorLayer = "DoorLayer";
inline constexpr std::string_view kPlayerLayer = "PlayerLayer";
// The single l in "Coliders" is part of the name: correcting it here alone would break the match
// with the content.
inline constexpr std::string_view kFloorColidersLayer = "FloorColidersLayer";
inline constexpr std::string_view kLockLayer = "LockLayer";
inline constexpr std::string_view kDoorMainLayer = "DoorMainLayer";

// --- animation parameters -------------------------------------------------------------------
inline constexpr std::string_view kOpenDoorParam = "OpenDoor";
inline constexpr std::string_view kDizzyParam = "Dizzy";
inline constexpr std::string_view kWalkSpeedParam = "WalkSpeed";

// --- virtual input and keys -----------------------------------------------------------------
inline constexpr std::string_view kHorizontal = "Horizontal";
inline constexpr std::string_view kVertical = "Vertical";
inline constexpr std::string_view kHorizontal1 = "Horizontal1";
inline constexpr std::string_view kVertical1 = "Vertical1";
inline constexpr std::string_view kJump = "Jump";
// MenuButton asks whether this key is held and quits; SceneExit asks whether it was pressed and
// changes scene.
inline constexpr std::string_view kEscapeKey = "escape";

}  // namespace gh::names
