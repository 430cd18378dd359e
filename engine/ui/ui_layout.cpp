// ui_layout.cpp - roots, rects, the node list in draw order, and hit testing.
#include <algorithm>

#include "engine/core/registry.h"
#include "engine/ui/ui_internal.h"

namespace gh {
namespace {

// Roots in activation order, as plain pointers that are not owned; UiRoot's destructor takes
// itself out.
std::vector<UiRoot*>& ActiveRoots() {
    static std::vector<UiRoot*> roots;
    return roots;
}
std::vector<UiRoot*>& SortedRoots() {
    static std::vector<UiRoot*> sorted;
    return sorted;
}
// Takes the place of the real screen size only while both parts are above zero.
Vec2 g_screenOverride{0};
UiBox g_safe[2];  // this layout's safe box, without and with the reserved areas
// Each area is x, y, width, height. The list is kept between layouts so that its storage is
// reused.
std::vector<Vec4>& Reserved() {
    static std::vector<Vec4> areas;
    return areas;
}

// Boxes that do not overlap give a box of zero size, never a negative one.
UiBox Intersect(const UiBox& a, const UiBox& b) {
    const Vec2 lo = glm::max(a.min, b.min), hi = glm::min(a.Max(), b.Max());
    return UiBox{lo, glm::max(hi - lo, Vec2{0})};
}

// The screen less its insets; a reserved area cuts the band it sits in off the top or the
// bottom (banners are strips along an edge), or off a side when it is taller than wide.
void ComputeSafeBoxes(Vec2 screen) {
    // The insets are read as left, top, right, bottom.
    const Vec4 in = GetScreenMetrics().safeInsets;
    UiBox safe{Vec2{in.x, in.y}, glm::max(screen - Vec2{in.x + in.z, in.y + in.w}, Vec2{0})};
    g_safe[0] = safe;
    ReservedAreas(screen, Reserved());
    for (const Vec4& a : Reserved()) {
        if (a.z <= 0 || a.w <= 0) continue;
        Vec2 lo = safe.min, hi = safe.Max();
        if (a.z >= a.w) {
            // The area's centre decides the edge. On a screen 2000 high, a strip at y 1900 with
            // height 100 has its centre at 1950, past 1000, so the bottom moves up to 1900. A
            // centre exactly in the middle counts as the top.
            if (a.y + a.w * 0.5f > screen.y * 0.5f) hi.y = std::min(hi.y, a.y);
            else lo.y = std::max(lo.y, a.y + a.w);
        } else {
            if (a.x + a.z * 0.5f > screen.x * 0.5f) hi.x = std::min(hi.x, a.x);
            else lo.x = std::max(lo.x, a.x + a.z);
        }
        safe = UiBox{lo, glm::max(hi - lo, Vec2{0})};
    }
    g_safe[1] = safe;
}

void LayoutChildren(std::vector<UiNode>& nodes, int parentIndex);

// Adds an object and then its whole subtree. The first enabled component of each kind is taken.
// Without an enabled UiRect the object takes over its parent's box and unit unchanged. A parent is
// pushed before its children, so a node's parent index is lower than its own.
void AddNode(std::vector<UiNode>& nodes, Object* o, int parentIndex) {
    // This reference is good only until push_back, which may move the nodes.
    const UiNode& parent = nodes[size_t(parentIndex)];
    UiNode n;
    n.object = o;
    n.parent = parentIndex;
    n.unit = parent.unit;
    n.rect = parent.rect;
    n.depth = parent.depth + 1;
    for (const auto& c : o->Components()) {
        Component* comp = c.get();
        if (!comp->Enabled()) continue;
        if (!n.layout) n.layout = dynamic_cast<UiRect*>(comp);
        if (!n.image) n.image = dynamic_cast<Image*>(comp);
        if (!n.text) n.text = dynamic_cast<Text*>(comp);
        if (!n.control) n.control = dynamic_cast<UiControl*>(comp);
    }
    if (UiRect* r = n.layout) {
        // avoidReserved wins when both flags are set, as its box already lies within the safe
        // area. The result also stays within the parent's box.
        const UiBox p = r->safeArea || r->avoidReserved ? Intersect(parent.rect, g_safe[r->avoidReserved ? 1 : 0])
                                                        : parent.rect;
        // The size is the anchors' span plus the rect's own size in units. In a 400x200 parent at
        // unit 2, anchors (0,0) to (1,0), size (-20,30), pivot (0.5,0), offset (0,10) and scale 1
        // give size (360,60), pivot point (200,20) and a box starting at (20,20).
        const Vec2 span = (r->anchorMax - r->anchorMin) * p.size;
        const Vec2 anchor = p.min + r->anchorMin * p.size;
        const Vec2 size = (span + r->size * parent.unit) * r->scale;
        const Vec2 pivotAt = anchor + span * r->pivot + r->offset * parent.unit;
        n.rect = UiBox{pivotAt - r->pivot * size, size};
        // The rect's own scale reaches its children through unit, while its own offset above uses
        // the parent's unit.
        n.unit = parent.unit * r->scale;
        UiLayout::Place(*r, n.rect);
    }
    nodes.push_back(n);
    const int index = int(nodes.size() - 1);
    // A slider's fill and handle follow its value before they are laid out below it.
    if (auto* s = dynamic_cast<Slider*>(nodes[size_t(index)].control)) {
        // Written into the anchors themselves, so a value of 0.25 makes the fill span the left
        // quarter. The handle's two x anchors coincide, so its width comes from its size alone.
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

// Each child is followed by its whole subtree before the next sibling, so later siblings are drawn
// over earlier ones. Calls AddNode, which calls back here for the next level.
void LayoutChildren(std::vector<UiNode>& nodes, int parentIndex) {
    // The object pointer is copied out, since adding children may move the nodes.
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

// Hides o and widens the rest of its row to fill the same stretch. Three rects 100 wide with gaps
// of 10 span 320; with one hidden, the other two become (320 - 10) / 2 = 155 wide and start at 0
// and 165. The old sizes and offsets are not kept, so showing o again does not bring the row back.
void HideClosingUpRow(Object& o) {
    if (!o.ActiveSelf()) return;  // hidden already: its row has closed up
    o.SetActive(false);
    const UiRect* gone = o.Get<UiRect>();
    if (!gone || !o.Parent()) return;
    auto leftOf = [](const UiRect* r) { return r->offset.x - r->pivot.x * r->size.x; };
    // The row as it was laid out, left to right, the hidden rect among them.
    std::vector<UiRect*> row;
    for (Object* c : o.Parent()->Children())
        if (UiRect* r = c->Get<UiRect>(); r && (c == &o || c->ActiveSelf()) && r->anchorMin == gone->anchorMin &&
                                          r->anchorMax == gone->anchorMax && r->pivot == gone->pivot &&
                                          r->offset.y == gone->offset.y && r->size.y == gone->size.y)
            row.push_back(r);
    // With nobody else in the row there is nothing to widen, and the division by n below would be
    // by zero.
    if (row.size() < 2) return;
    std::sort(row.begin(), row.end(), [&](const UiRect* a, const UiRect* b) { return leftOf(a) < leftOf(b); });
    // Both ends are taken while the hidden rect is still in the row, so its space is shared out
    // even when it stood at an end.
    const float left = leftOf(row.front()), right = leftOf(row.back()) + row.back()->size.x;
    // The gap between the first two stands for the whole row; overlapping rects count as no gap.
    const float gap = std::max(0.0f, leftOf(row[1]) - (leftOf(row[0]) + row[0]->size.x));
    row.erase(std::find(row.begin(), row.end(), gone));
    const float n = float(row.size()), width = (right - left - (n - 1) * gap) / n;
    for (size_t i = 0; i < row.size(); ++i) {
        row[i]->size.x = width;
        // The inverse of leftOf: the pivot's share of the new width is added back to get the
        // offset.
        row[i]->offset.x = left + float(i) * (width + gap) + row[i]->pivot.x * width;
    }
}

// Holds the boxes computed by the latest UiLayout::Build.
UiBox UiSafeBox(bool avoidReserved) { return g_safe[avoidReserved ? 1 : 0]; }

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
    // A root already listed is not added twice, so it is laid out once per build.
    if (std::find(roots.begin(), roots.end(), this) == roots.end()) roots.push_back(this);
}
void UiRoot::OnDeactivate() {
    auto& roots = ActiveRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
}
// Keeps a destroyed root out of the list that Build walks; removing one that is not listed does
// nothing.
UiRoot::~UiRoot() { OnDeactivate(); }
// Screen pixels per reference unit, from heights alone: 1080 over a reference of 720 gives 1.5.
// The second term is a floor that keeps a unit from getting physically too small on dense screens.
float UiRoot::Scale() const {
    if (!scaleWithHeight || referenceResolution.y <= 0) return 1.0f;
    return std::max(UiScreenSize().y / referenceResolution.y, PixelsPerMillimetre() * kMinMillimetresPerUnit);
}

void UiRect::Describe(TypeBuilder<UiRect>& t) {
    t.Field("anchorMin", &UiRect::anchorMin)
        .Field("anchorMax", &UiRect::anchorMax)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", &UiRect::offset)
        .Field("size", &UiRect::size)
        .Field("scale", &UiRect::scale)
        .Field("safeArea", &UiRect::safeArea)
        .Field("avoidReserved", &UiRect::avoidReserved);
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
    // Must come before any node is added, as AddNode reads these boxes.
    ComputeSafeBoxes(screen);
    for (UiRoot* root : sorted) {
        if (!root->IsActive()) continue;
        UiNode n;
        n.object = root->Owner();
        // A root covers the whole screen, and a UiRect on its own object is not consulted. Depth 0
        // and parent -1 are the defaults, and HitTest's climb ends at that -1.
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
    // Nodes are in draw order, so going backwards meets the topmost first.
    for (size_t i = nodes.size(); i-- > 0;) {
        const UiNode& n = nodes[i];
        const bool target = (n.image && n.image->raycastTarget) || n.control;
        if (!target || !n.rect.Contains(p)) continue;
        // The touch belongs to the nearest control at or above the hit object.
        for (int k = int(i); k >= 0; k = nodes[size_t(k)].parent)
            if (nodes[size_t(k)].control) {
                // A touch on a button's picture, a child without a control, climbs to the button.
                // If no ancestor has one, control stays null and the result is still true, so the
                // touch does not reach what lies beneath.
                control = nodes[size_t(k)].control;
                break;
            }
        return true;
    }
    return false;
}

}  // namespace gh
