// ui_subsystem.cpp - routes this frame's touches and hotkeys to widgets, paints through the overlay.
#include <algorithm>

#include <cstdio>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/ui/ui_internal.h"

namespace gh {

void PaintNodes(const std::vector<UiNode>& nodes, std::vector<UiQuad>& out);
std::shared_ptr<UiTexture> LoadUiTexture(std::string_view path, std::string& error);

namespace {

const UiNode* NodeOf(const std::vector<UiNode>& nodes, const UiControl* c) {
    for (const UiNode& n : nodes)
        if (n.control == c) return &n;
    return nullptr;
}

// Calls fn for each comma-separated key name, trimmed, without allocating.
template <class Fn>
void ForEachKey(std::string_view list, Fn fn) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view key = list.substr(0, comma);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        if (!key.empty()) fn(key);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// Something drawn later that takes touches (a window's backdrop) lies over the node's centre.
bool CoveredByOther(const std::vector<UiNode>& nodes, const UiNode& node) {
    UiControl* top = nullptr;
    return UiLayout::HitTest(nodes, node.rect.Centre(), top) && top != node.control;
}

// A scene where the player looks around shows a look control (touchpad or look stick).
bool LookControlShown(const std::vector<UiNode>& nodes) {
    for (const UiNode& n : nodes)
        if (n.control && (dynamic_cast<SwipeTouchpad*>(n.control) || dynamic_cast<LookStick*>(n.control)) &&
            AcceptsInput(*n.control))
            return true;
    return false;
}

// A mouse click on the view itself (nothing there, or the swipe area) captures the pointer.
bool ClickCapturesPointer(const std::vector<UiNode>& nodes, bool hit, const UiControl* control) {
    return (!hit || dynamic_cast<const SwipeTouchpad*>(control)) && LookControlShown(nodes);
}

// The pointer goes back once nothing looks any more or a window lies over the view.
bool PointerWanted(const std::vector<UiNode>& nodes) {
    UiControl* c = nullptr;
    const bool hit = UiLayout::HitTest(nodes, UiScreenSize() * 0.5f, c);
    return ClickCapturesPointer(nodes, hit, c);
}

}  // namespace

// Text for the painters that draw above the interface (the test ads), shrunk until it fits.
static float DrawTextForPainters(std::string_view utf8, Vec4 box, float pixelSize, Color color, int align, bool bold) {
    static std::vector<GlyphQuad> glyphs;
    const Vec2 size{box.z, box.w};
    const TextAlign a = TextAlign(std::clamp(align, 0, 8));
    float px = pixelSize;
    TextLayoutResult r = LayoutText(utf8, bold, px, a, true, size, glyphs);
    while (r.ok && (r.brokeWord || r.extent.y > size.y || r.extent.x > size.x) && px > 8.0f) {
        px *= 0.9f;
        r = LayoutText(utf8, bold, px, a, true, size, glyphs);
    }
    if (!r.ok) return 0.0f;
    for (const GlyphQuad& g : glyphs) DrawOverlayQuad(Vec2{box.x, box.y} + g.min, g.size, color, r.atlas, g.uv);
    return px;
}

// The screen's density and safe-area insets from the settings (a phone's page passes them);
// settings that say nothing leave what the platform set.
static void ApplyScreenSettings() {
    ScreenMetrics m = GetScreenMetrics();
    const float dpi = float(AppSettings().GetNumber("screen.dotsPerInch", 0));
    if (dpi > 0) m.dotsPerInch = dpi;
    const std::string insets = AppSettings().GetString("screen.safeInsets");
    Vec4 v{0};
    if (!insets.empty() && std::sscanf(insets.c_str(), "%f,%f,%f,%f", &v.x, &v.y, &v.z, &v.w) != 4)
        LogWarning("settings: screen.safeInsets \"" + insets + "\" is not four numbers \"left,top,right,bottom\"; none used");
    else if (v != Vec4{0})
        m.safeInsets = v;
    SetScreenMetrics(m);
}

UiSubsystem::UiSubsystem() {
    painter_ = AddOverlayPainter(100, [this] {
        BuildDrawList();
        for (const UiQuad& q : quads_) DrawOverlayQuad(q.position, q.size, q.color, q.texture, q.uv);
    });
    SetOverlayTextDrawer(&DrawTextForPainters);
}

UiSubsystem::~UiSubsystem() { Shutdown(); }

void UiSubsystem::Shutdown() {
    if (painter_) {
        RemoveOverlayPainter(painter_);
        SetOverlayTextDrawer(nullptr);
    }
    painter_ = 0;
    captures_.clear();
    hovered_ = nullptr;
}

void UiSubsystem::SceneUnloading() {
    captures_.clear();
    hovered_ = nullptr;
    UiNodes().clear();
}

void UiSubsystem::SceneLoaded() {
    ForEachObject([](Object& o) {
        Text* t = o.IsDestroyed() ? nullptr : o.Get<Text>();
        if (!t) return;
        // The text's size on this screen: its root's scale and the scales of the rects between.
        float scale = 1;
        for (Object* p = &o; p; p = p->Parent()) {
            if (auto* r = p->Get<UiRect>()) scale *= r->scale.y;
            if (auto* root = p->Get<UiRoot>()) {
                PrepareGlyphAtlas(t->bold, t->fontSize * scale * root->Scale(), 2 * t->text.size());
                PrepareTextCache(*t);
                return;
            }
        }
    });
}

void UiSubsystem::Layout() { UiLayout::Build(UiNodes()); }

void UiSubsystem::BuildDrawList() {
    Layout();
    PaintNodes(UiNodes(), quads_);
}

UiControl* UiSubsystem::ControlAt(Vec2 p) {
    Layout();
    UiControl* c = nullptr;
    UiLayout::HitTest(UiNodes(), p, c);
    return c;
}

void UiSubsystem::ReleaseCapture(size_t index, Vec2 position, bool cancelled) {
    UiControl* c = captures_[index].control.get();
    const int id = captures_[index].touchId;
    captures_.erase(captures_.begin() + std::ptrdiff_t(index));
    if (!c) return;
    const UiNode* n = NodeOf(UiNodes(), c);
    c->PointerUp(id, position, n && n->rect.Contains(position), cancelled);
    Layout();  // listeners may have shown or hidden things
}

void UiSubsystem::Route() {
    auto& nodes = UiNodes();
    // Controls hidden or disabled while held lose their finger.
    for (size_t i = captures_.size(); i-- > 0;)
        if (UiControl* c = captures_[i].control.get(); !c || !c->IsActive()) captures_.erase(captures_.begin() + std::ptrdiff_t(i));

    for (const TouchEvent& e : TouchEventsThisFrame()) {
        size_t cap = captures_.size();
        for (size_t i = 0; i < captures_.size(); ++i)
            if (captures_[i].touchId == e.id) cap = i;
        switch (e.phase) {
            case TouchPhase::Began: {
                if (cap < captures_.size()) ReleaseCapture(cap, e.position, true);
                UiControl* c = nullptr;
                const bool hit = UiLayout::HitTest(nodes, e.position, c);
                if (e.id == kMouseTouchId && ClickCapturesPointer(nodes, hit, c)) {
                    SetPointerCaptured(true);
                    break;
                }
                if (!c || !AcceptsInput(*c)) break;
                // One finger per control: a second finger on a held control does nothing.
                bool taken = false;
                for (const Capture& k : captures_) taken = taken || k.control.get() == c;
                if (taken) break;
                captures_.push_back({e.id, c});
                const UiNode* n = NodeOf(nodes, c);
                c->PointerDown(e.id, e.position, n->rect, n->unit.y);
                Layout();
                break;
            }
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                if (cap < captures_.size())
                    if (UiControl* c = captures_[cap].control.get(); c && c->IsActive())
                        if (const UiNode* n = NodeOf(nodes, c)) c->PointerMove(e.id, e.position, n->rect, n->unit.y);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                if (cap < captures_.size()) ReleaseCapture(cap, e.position, e.phase == TouchPhase::Cancelled);
                break;
        }
    }

    if (PointerCaptured() && !PointerWanted(nodes)) SetPointerCaptured(false);

    // Hover tint follows the mouse while no button is held.
    UiControl* hover = nullptr;
    if (MousePresent() && !FindTouch(kMouseTouchId) && !PointerCaptured()) UiLayout::HitTest(nodes, PointerPosition(), hover);
    if (hover != hovered_.get()) {
        if (UiControl* old = hovered_.get()) old->hovered_ = false;
        hovered_ = hover;
        if (hover) hover->hovered_ = true;
    }
}

void UiSubsystem::ApplyHotkeys() {
    auto& nodes = UiNodes();
    // Index loop: a listener may show or hide controls and lay the nodes out again.
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto* b = dynamic_cast<Button*>(nodes[i].control);
        if (!b || b->hotkey.empty()) continue;
        bool down = false, up = false;
        ForEachKey(b->hotkey, [&](std::string_view key) {
            down = down || KeyPressed(key);
            up = up || KeyReleased(key);
        });
        if (!down && !up) continue;
        Ref<Button> keep(b);
        // A key presses only what a finger could: a button under another window stays put, so
        // Enter closes the topmost window alone.
        if (down && !CoveredByOther(nodes, nodes[i]) && b->PressDown()) b->hotkeyDown_ = true;
        if (up && keep && keep->hotkeyDown_) {
            keep->hotkeyDown_ = false;
            if (keep->PressUp()) keep->Click();
        }
        Layout();
    }
}

void UiSubsystem::BeginFrame() {
    // Once, after the command line has had its say about the settings.
    if (!screenSettingsApplied_) ApplyScreenSettings();
    screenSettingsApplied_ = true;
    Layout();
    SetRoutingUiInput(true);
    Route();
    ApplyHotkeys();
    SetRoutingUiInput(false);
}

// ---------------------------------------------------------------------------------------------
void RegisterUiTypes() {
    RegisterType<UiRoot>("UiRoot");
    RegisterType<UiRect>("UiRect");
    RegisterType<Image>("Image");
    RegisterType<Text>("Text");
    RegisterType<Button>("Button");
    RegisterType<Slider>("Slider");
    RegisterType<MovementStick>("MovementStick");
    RegisterType<LookStick>("LookStick");
    RegisterType<SwipeTouchpad>("SwipeTouchpad");
    RegisterType<JumpButton>("JumpButton");
    RegisterAssetLoader<UiTexture>(std::function<std::shared_ptr<UiTexture>(std::string_view, std::string&)>(
        [](std::string_view path, std::string& error) { return LoadUiTexture(path, error); }));
}

}  // namespace gh
