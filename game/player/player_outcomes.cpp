// The player's outcomes: hiding in a bed, being caught, and winning the level.
#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "game/foundation/keys.h"
#include "game/player/first_person_controller.h"
#include "game/replay/best_runs.h"
#include "game/ui/in_game_ui_control.h"
#include "game/world/hide_camera_script.h"

namespace gh {

namespace {
void SetShown(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}
}  // namespace

// Hiding leaves hudElement5 alone, the finale leaves hudElement7; game over takes all seven.
void FirstPersonController::SetHudElements(bool show, bool withFifth, bool withSeventh) {
    if (!ui) return;
    SetShown(ui->hudElement1, show);
    SetShown(ui->hudElement2, show);
    SetShown(ui->hudElement3, show);
    SetShown(ui->hudElement4, show);
    if (withFifth) SetShown(ui->hudElement5, show);
    SetShown(ui->hudElement6, show);
    if (withSeventh) SetShown(ui->hudElement7, show);
}

// =============================================================================================
// Hiding
// =============================================================================================

void FirstPersonController::Hide() {
    if (!hideSpot) return;
    GameTime().scale = 1.0f;
    hideSpot->ActivateHideCamera();
    isHidden = true;
    SetHudElements(false, false, true);
    if (!ui) return;
    SetShown(ui->unhideButton, true);
    SetShown(ui->hideButton, false);
}

void FirstPersonController::UnHide() {
    if (!hideSpot) return;
    GameTime().scale = 1.0f;
    hideSpot->DisActivateHideCamera();
    isHidden = false;
    if (ui) SetShown(ui->unhideButton, false);
    // The hide button comes back only when the player next enters a bed's volume.
    SetHudElements(true, false, true);
}

// =============================================================================================
// Game over
// =============================================================================================

void FirstPersonController::GameOver() { StartRoutine(GameOverSequence()); }

Routine FirstPersonController::GameOverSequence() {
    isGameOver = true;
    SetHudElements(false, true, true);
    if (isHolding && heldObject) heldObject->SetActive(false);
    if (playerAudio && caughtClip) playerAudio->PlayStinger(caughtClip);
    if (Store().GetInt(keys::kVibration) != 0) Vibrate(1.0f, 0.6f);
    co_await WaitSeconds(kGameOverWindowDelay);
    if (ui) SetShown(ui->gameOverWindow, true);
}

// =============================================================================================
// Winning
// =============================================================================================

void FirstPersonController::WinGame() {
    // A caught player has lost this run: a sequence still running or a last step into "Home"
    // must not turn it into a win (and a record) behind the game-over window.
    if (isGameOver) return;
    if (!hasWon) KeepBestTime(levelNumber, float(GameTime().time - runStartTime));
    hasWon = true;
    // The moment itself: moonlight at the way out and the level-complete sound, while the
    // window still waits its delay.
    SetShown(winMoment, true);
    if (playerAudio && winClip) playerAudio->PlayStinger(winClip);
    // The record only grows: winning an earlier level again leaves it.
    if (levelNumber > Store().GetInt(keys::kCompletedLevels)) Store().SetInt(keys::kCompletedLevels, levelNumber);
    if (levelNumber == 3 || levelNumber == 7 || levelNumber == 12) StartRoutine(LongWinDelay());
    else StartRoutine(ShortWinDelay());
}

Routine FirstPersonController::LongWinDelay() {
    co_await WaitSeconds(kLongWinDelay);
    if (ui) SetShown(ui->levelCompleteWindow, true);
}

Routine FirstPersonController::ShortWinDelay() {
    co_await WaitSeconds(kShortWinDelay);
    if (ui) SetShown(ui->levelCompleteWindow, true);
}

Routine FirstPersonController::ActivationSequence() {
    SetShown(activationObject, true);
    co_await WaitSeconds(kObjectiveSequenceTime);
    WinGame();
    SetShown(activationObject, false);
}

Routine FirstPersonController::FinaleSequence() {
    SetShown(finaleObject, true);
    SetHudElements(false, true, false);
    co_await WaitSeconds(kObjectiveSequenceTime);
    WinGame();
}

}  // namespace gh
