// hud_cues.cpp - the crosshair and notice cues, and the catch as the player sees it.
#include "game/ui/hud_cues.h"

#include <algorithm>
#include <cmath>

#include "engine/core/store.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/enemy/clowns_ai.h"
#include "game/foundation/keys.h"
#include "game/player/first_person_controller.h"
#include "game/ui/in_game_ui_control.h"
#include "game/ui/touch_layout.h"

namespace gh {

namespace {

bool Shown(const Object* o) { return o && o->ActiveInHierarchy() && !o->IsDestroyed(); }

// A rotation whose forward (+z) looks along dir, upright.
Quat LookAlong(Vec3 dir) {
    const float len = glm::length(dir);
    if (len < 1e-5f) return QuatIdentity();
    dir /= len;
    const float yaw = std::atan2(dir.x, dir.z) * 57.29578f;
    const float pitch = -std::asin(std::clamp(dir.y, -1.0f, 1.0f)) * 57.29578f;
    return AngleAxisDegrees(yaw, kUp) * AngleAxisDegrees(pitch, kRight);
}

float SmoothStep(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HudCues

void HudCues::OnStart() {
    ui_ = Owner()->Get<InGameUIControl>();
    layout_ = Owner()->GetInChildren<TouchLayout>();
    if (Image* c = crosshair.get()) c->color = idleColor;
}

void HudCues::OnFrame() {
    InGameUIControl* ui = ui_.get();
    if (!ui) return;

    // The crosshair: lit while the player could take or open what is under it.
    const bool lit = (ui->pickButton && Shown(ui->pickButton->Owner())) || Shown(ui->doorButton.get()) ||
                     Shown(ui->openLockButton.get());
    // Nothing to aim at while hidden in a bed or once the level has ended.
    const FirstPersonController* p = ui->player.get();
    const bool aiming = !(p && (p->isGameOver || p->hasWon || p->isHidden));
    if (Image* c = crosshair.get(); c && c->Owner()->ActiveSelf() != aiming) c->Owner()->SetActive(aiming);
    for (ObjectRef& o : aimOnly)
        if (Object* a = o.get(); a && a->ActiveSelf() != aiming) a->SetActive(aiming);
    if (Image* c = crosshair.get(); c && lit != lit_) {
        c->color = lit ? litColor : idleColor;
        if (auto* r = c->Owner()->Get<UiRect>()) r->scale = Vec2{lit ? litScale : 1.0f};
    }
    lit_ = lit;

    // The notice keeps its time but gives way to every window and to the catch.
    const bool aside = Shown(ui->optionsWindow.get()) || Shown(ui->helpWindow.get()) || Shown(ui->tasksWindow.get()) ||
                       Shown(ui->gameOverWindow.get()) || Shown(ui->levelCompleteWindow.get()) ||
                       (p && (p->isGameOver || p->hasWon)) || (layout_ && layout_->Editing());
    if (Object* notice = ui->timedNotice.get(); notice && !notice->IsDestroyed() && aside != noticeAside_)
        notice->SetActive(!aside);
    noticeAside_ = aside;
}

void HudCues::Describe(TypeBuilder<HudCues>& t) {
    t.Field("crosshair", &HudCues::crosshair)
        .Field("aimOnly", &HudCues::aimOnly)
        .Field("idleColor", &HudCues::idleColor)
        .Field("litColor", &HudCues::litColor)
        .Field("litScale", &HudCues::litScale);
}

// ---------------------------------------------------------------------------------------------
// CatchView

void CatchView::OnStart() {
    if (Object* p = FindWithTag("Player")) player_ = p->Get<FirstPersonController>();
    if (Object* m = FindObject("MinimapCamera")) minimap_ = m->Get<Camera>();
    if (Image* f = flash.get()) f->Owner()->SetActive(false);
}

// The clown whose catch has fired (its catch light is on), else the nearest one.
Object* CatchView::CatchingClown() const {
    const FirstPersonController* p = player_.get();
    if (!p) return nullptr;
    const Vec3 at = p->Owner()->Position();
    Object* best = nullptr;
    float bestScore = 1e30f;
    ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
        const ClownsAI* c = o.Get<ClownsAI>();
        if (!c) return;
        const float d = glm::length(o.Position() - at);
        const float score = (Shown(c->catchObject.get()) ? 0.0f : 1e6f) + d;
        if (score < bestScore) bestScore = score, best = &o;
    });
    return best;
}

void CatchView::OnLateFrame() {
    FirstPersonController* p = player_.get();
    if (!p || !p->isGameOver) return;
    Camera* cam = p->playerCamera.get();
    Object* eye = cam ? cam->Owner() : nullptr;
    if (!started_) {
        started_ = true;
        elapsed_ = 0;
        softFlash_ = Store().GetInt(keys::kReduceFlashes) != 0;
        clown_ = CatchingClown();
        if (eye) startRotation_ = eye->Rotation(), startPosition_ = eye->Position();
        // Nothing may cover the clown's face: the minimap goes for the rest of the level.
        if (Camera* m = minimap_.get()) m->SetEnabled(false);
        if (Image* f = flash.get()) f->Owner()->SetActive(true);
    } else {
        elapsed_ += GameTime().delta;
    }
    const float t = elapsed_;

    // Red flash: a hard rise, then a slow fade to a glow that stays until the window. With
    // "reduce flashes" the red only swells slowly to the glow, never to a bright peak.
    if (Image* f = flash.get()) {
        float a = 0;
        if (softFlash_) {
            a = flashRest * SmoothStep(t / kSoftFlashRise);
        } else {
            const float rise = 0.06f;
            a = t < rise ? flashPeak * t / rise : flashRest + (flashPeak - flashRest) * std::exp(-(t - rise) * 2.5f);
        }
        f->color.a = a;
    }

    Object* clown = clown_.get();
    if (!eye || !clown) return;
    const Vec3 face = clown->Position() + kUp * faceHeight;
    // The eye stays where it was caught (the body has stopped) and swings round to the face.
    const Vec3 toFace = face - startPosition_;
    const float dist = glm::length(toFace);
    const Quat facing = LookAlong(toFace);
    const float turn = SmoothStep(t / std::max(0.01f, turnSeconds));
    Quat rot = glm::slerp(startRotation_, facing, turn);

    // The lunge: once turned, the face rushes at the view (never closer than an arm's length).
    const float lungeT = SmoothStep((t - turnSeconds * 0.6f) / std::max(0.01f, lungeSeconds));
    const float reach = std::min(lungeDistance, std::max(0.0f, dist - 1.3f));
    const Vec3 dir = dist > 1e-4f ? toFace / dist : Vec3(0);
    const Vec3 pos = startPosition_ + dir * (reach * lungeT);

    // The shake: a few quick, dying wobbles (fixed frequencies, so replays match).
    const float st = t - turnSeconds * 0.6f;
    if (st > 0 && st < shakeSeconds) {
        const float k = shakeDegrees * (1.0f - st / shakeSeconds);
        rot = rot * AngleAxisDegrees(k * std::sin(st * 47.0f), kRight) * AngleAxisDegrees(k * std::sin(st * 39.0f + 1.3f), kUp);
    }
    eye->SetPositionAndRotation(pos, rot);
}

void CatchView::Describe(TypeBuilder<CatchView>& t) {
    t.Field("flash", &CatchView::flash)
        .Field("turnSeconds", &CatchView::turnSeconds)
        .Field("lungeSeconds", &CatchView::lungeSeconds)
        .Field("lungeDistance", &CatchView::lungeDistance)
        .Field("shakeSeconds", &CatchView::shakeSeconds)
        .Field("shakeDegrees", &CatchView::shakeDegrees)
        .Field("faceHeight", &CatchView::faceHeight)
        .Field("flashPeak", &CatchView::flashPeak)
        .Field("flashRest", &CatchView::flashRest);
}

GH_REGISTER_TYPE(HudCues);
GH_REGISTER_TYPE(CatchView);

}  // namespace gh
