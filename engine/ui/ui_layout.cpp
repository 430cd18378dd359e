// ui_layout.cpp - roots, rects, the node list in draw order, and hit testing.
#include <algorithm>

#include "engine/core/registry.h"
#include "engine/ui/ui_internal.h"

namespace gh {
namespace {

std::vector<UiRoot*>& ActiveRoots() {
    static std::vector<UiRoot*> roots;
    return roots;
}
std::vector<UiRoot*>& SortedRoots() {
    static std::vector<UiRoot*> sorted;
    return sorted;
}
Vec2 g_screenOverride{0};

void LayoutChildren(std::vector<UiNode>& nodes, int parentIndex);

void AddNode(std::vector<UiNode>& nodes, Object* o, int parentIndex) {
    const UiNode& parent = nodes[size_t(parentIndex)];
    UiNode n;
    n.object = o;
    n.parent = parentIndex;
    n.unit = parent.unit;
    n.rect = parent.rect;
    for (const auto& c : o->Components()) {
        Component* comp = c.get();
        if (!comp->Enabled()) continue;
        if (!n.layout) n.layout = dynamic_cast<UiRect*>(comp);
        if (!n.image) n.image = dynamic_cast<Image*>(comp);
        if (!n.text) n.text = dynamic_cast<Text*>(comp);
        if (!n.control) n.control = dynamic_cast<UiControl*>(comp);
    }
    if (UiRect* r = n.layout) {
        const UiBox& p = parent.rect;
        const Vec2 span = (r->anchorMax - r->anchorMin) * p.size;
        const Vec2 anchor = p.min + r->anchorMin * p.size;
        const Vec2 size = (span + r->size * parent.unit) * r->scale;
        const Vec2 pivotAt = anchor + span * r->pivot + r->offset * parent.unit;
        n.rect = UiBox{pivotAt - r->pivot * size, size};
        n.unit = parent.unit * r->scale;
        UiLayout::Place(*r, n.rect);
    }
    nodes.push_back(n);
    const int index = int(nodes.size() - 1);
    // A slider's fill and handle follow its value before they are laid out below it.
    if (auto* s = dynamic_cast<Slider*>(nodes[size_t(index)].control)) {
        const float t = s->NormalizedValue();
        if (Object* f = s->fillRect.get())
            if (auto* fr = f->Get<UiRect>()) {
                fr->anchorMin.x = 0;
                fr->anchorMax.x = t;
            }
        if (Object* h = s->handleRect.get())
            if (auto* hr = h->Get<UiRect>()) hr->anchorMin.x = hr->anchorMax.x = t;
    }
    LayoutChildren(nodes, index);
}

void LayoutChildren(std::vector<UiNode>& nodes, int parentIndex) {
    Object* o = nodes[size_t(parentIndex)].object;
    for (Object* child : o->Children()) {
        if (!child->ActiveInHierarchy() || child->IsDestroyed()) continue;
        if (child->Get<UiRoot>()) continue;  // a nested root lays out on its own
        AddNode(nodes, child, parentIndex);
    }
}

}  // namespace

void SetUiScreenSize(Vec2 size) { g_screenOverride = size; }
Vec2 UiScreenSize() {
    if (g_screenOverride.x > 0 && g_screenOverride.y > 0) return g_screenOverride;
    return ScreenSize();
}

std::vector<UiNode>& UiNodes() {
    static std::vector<UiNode> nodes;
    return nodes;
}

// --- UiRoot ------------------------------------------------------------------------------------
void UiRoot::Describe(TypeBuilder<UiRoot>& t) {
    t.Field("referenceResolution", &UiRoot::referenceResolution)
        .Field("scaleWithHeight", &UiRoot::scaleWithHeight)
        .Field("sortOrder", &UiRoot::sortOrder);
}
void UiRoot::OnActivate() {
    auto& roots = ActiveRoots();
    if (std::find(roots.begin(), roots.end(), this) == roots.end()) roots.push_back(this);
}
void UiRoot::OnDeactivate() {
    auto& roots = ActiveRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
}
UiRoot::~UiRoot() { OnDeactivate(); }
float UiRoot::Scale() const {
    if (!scaleWithHeight || referenceResolution.y <= 0) return 1.0f;
    return UiScreenSize().y / referenceResolution.y;
}

void UiRect::Describe(TypeBuilder<UiRect>& t) {
    t.Field("anchorMin", &UiRect::anchorMin)
        .Field("anchorMax", &UiRect::anchorMax)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", &UiRect::offset)
        .Field("size", &UiRect::size)
        .Field("scale", &UiRect::scale);
}

// --- layout ------------------------------------------------------------------------------------
void UiLayout::Build(std::vector<UiNode>& nodes) {
    nodes.clear();
    // Few roots: an insertion sort keeps equal orders in activation order without allocating.
    auto& sorted = SortedRoots();
    sorted.assign(ActiveRoots().begin(), ActiveRoots().end());
    for (size_t i = 1; i < sorted.size(); ++i)
        for (size_t j = i; j > 0 && sorted[j - 1]->sortOrder > sorted[j]->sortOrder; --j)
            std::swap(sorted[j - 1], sorted[j]);
    const Vec2 screen = UiScreenSize();
    for (UiRoot* root : sorted) {
        if (!root->IsActive()) continue;
        UiNode n;
        n.object = root->Owner();
        n.rect = UiBox{Vec2{0}, screen};
        n.unit = Vec2{root->Scale()};
        for (const auto& c : n.object->Components()) {
            if (!c->Enabled()) continue;
            if (!n.image) n.image = dynamic_cast<Image*>(c.get());
            if (!n.control) n.control = dynamic_cast<UiControl*>(c.get());
        }
        nodes.push_back(n);
        LayoutChildren(nodes, int(nodes.size() - 1));
    }
}

bool UiLayout::HitTest(const std::vector<UiNode>& nodes, Vec2 p, UiControl*& control) {
    control = nullptr;
    for (size_t i = nodes.size(); i-- > 0;) {
        const UiNode& n = nodes[i];
        const bool target = (n.image && n.image->raycastTarget) || n.control;
        if (!target || !n.rect.Contains(p)) continue;
        // The touch belongs to the nearest control at or above the hit object.
        for (int k = int(i); k >= 0; k = nodes[size_t(k)].parent)
            if (nodes[size_t(k)].control) {
                control = nodes[size_t(k)].control;
                break;
            }
        return true;
    }
    return false;
}

}  // namespace gh
