/*
 * Answers two questions about a list of triangles, three corners each: what a ray hits first, and
 * whether anything blocks it at all. One scene builds its own tree of boxes and walks it with a
 * small stack; the other, compiled in when GH_HAVE_EMBREE is defined, hands the work to Embree.
 * Both do all their building in the constructor and are only read afterwards. Both report a hit by
 * the triangle's place in the input list, so callers can look up their own data with it, whichever
 * scene they were given.
 */
#include "ray_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef GH_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace levelc {

using gh::Vec3;

namespace {

// --- our own tree: median splits along the longest axis, a few triangles a leaf -----------------
class OwnScene : public RayScene {
public:
    // Corners left over after the last full triple are ignored: 7 corners make 2 triangles. An
    // empty list builds no nodes, and Walk then returns at once.
    explicit OwnScene(const std::vector<Vec3>& corners) : c_(corners) {
        const int n = int(corners.size() / 3);
        order_.resize(size_t(n));
        centres_.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            order_[size_t(i)] = i;
            centres_[size_t(i)] = (c_[size_t(i) * 3] + c_[size_t(i) * 3 + 1] + c_[size_t(i) * 3 + 2]) / 3.0f;
        }
        if (n) Build(0, n);
    }

    // Walk lowers its limit before each call back, so every hit reported is nearer than the last
    // and the final one kept is the nearest. On a miss only primitive is written, so the return
    // value decides whether the rest means anything.
    bool Intersect(Vec3 o, Vec3 d, float maxDistance, RayHit& hit) const override {
        hit.primitive = -1;
        float best = maxDistance;
        Walk(o, d, best, [&](int tri, float t, float u, float v) {
            hit.distance = t, hit.primitive = tri, hit.u = u, hit.v = v;
            return false;
        });
        return hit.primitive >= 0;
    }
    bool Occluded(Vec3 o, Vec3 d, float maxDistance) const override {
        bool any = false;
        float best = maxDistance;
        // The assignment also returns true, which ends the walk at the first hit; any hit will do
        // here, not just the nearest.
        Walk(o, d, best, [&](int, float, float, float) { return any = true; });
        return any;
    }

private:
    // A nonzero count marks a leaf. Links are indices rather than pointers because nodes_ moves in
    // memory as it grows.
    struct Node {
        Vec3 lo, hi;
        int first = 0, count = 0;  // leaf: triangles [first, first+count) of order_
        int right = 0;             // inner: the right child (the left follows the node)
    };

    void Bounds(int first, int count, Vec3& lo, Vec3& hi) const {
        // Starts inside out, so the first corner sets both ends.
        lo = Vec3(1e30f), hi = Vec3(-1e30f);
        for (int i = first; i < first + count; ++i)
            for (int k = 0; k < 3; ++k) {
                lo = glm::min(lo, c_[size_t(order_[size_t(i)]) * 3 + size_t(k)]);
                hi = glm::max(hi, c_[size_t(order_[size_t(i)]) * 3 + size_t(k)]);
            }
    }

    // Splits by the surface-area rule over a dozen buckets of the longest axis: the house's big
    // floors and walls overlap everything, and a median split leaves them in every branch.
    int Build(int first, int count, int depth = 0) {
        // The node takes its place before its children are built, which puts the left child at
        // index + 1. It is reached by index throughout, since a reference would dangle once the
        // recursion grows nodes_.
        const int index = int(nodes_.size());
        nodes_.push_back({});
        Vec3 lo, hi;
        Bounds(first, count, lo, hi);
        nodes_[size_t(index)].lo = lo, nodes_[size_t(index)].hi = hi;
        if (count <= 4) {
            nodes_[size_t(index)].first = first, nodes_[size_t(index)].count = count;
            return index;
        }
        // The split is chosen over the box of the centres, not of the triangles: one big floor
        // would stretch the latter and crowd the rest into a few buckets.
        Vec3 clo(1e30f), chi(-1e30f);
        for (int i = first; i < first + count; ++i) {
            clo = glm::min(clo, centres_[size_t(order_[size_t(i)])]);
            chi = glm::max(chi, centres_[size_t(order_[size_t(i)])]);
        }
        const Vec3 ext = chi - clo;
        const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : ext.y >= ext.z ? 1 : 2;
        // The cut when the buckets are skipped or give no split: the range is halved in the order
        // it already has. With five or more triangles here, both halves hold at least two, so the
        // recursion always ends.
        int mid = first + count / 2;
        // Deep down the tree halves, so that no branch grows deeper than the walk's stack.
        if (ext[axis] > 1e-6f && depth < 40) {
            constexpr int kBuckets = 12;
            struct Bucket {
                int n = 0;
                Vec3 lo{1e30f}, hi{-1e30f};
            } buckets[kBuckets];
            auto bucketOf = [&](int tri) {
                // Centres from 2 to 8 put one at 5 into bucket 12 * 3 / 6 = 6. The one at 8 works
                // out as 12, which the min brings back to the last bucket.
                return std::min(kBuckets - 1, int(float(kBuckets) * (centres_[size_t(tri)][axis] - clo[axis]) / ext[axis]));
            };
            for (int i = first; i < first + count; ++i) {
                const int tri = order_[size_t(i)];
                Bucket& b = buckets[bucketOf(tri)];
                ++b.n;
                for (int k = 0; k < 3; ++k) b.lo = glm::min(b.lo, c_[size_t(tri) * 3 + size_t(k)]), b.hi = glm::max(b.hi, c_[size_t(tri) * 3 + size_t(k)]);
            }
            // Half the surface of the box, which is enough since costs are only compared with one
            // another. The max turns an inside-out box into one of no size.
            auto area = [](Vec3 a, Vec3 b) {
                const Vec3 d = glm::max(b - a, Vec3(0));
                return d.x * d.y + d.y * d.z + d.z * d.x;
            };
            float bestCost = 1e30f;
            int bestSplit = -1;
            for (int split = 1; split < kBuckets; ++split) {
                Vec3 l0(1e30f), l1(-1e30f), r0(1e30f), r1(-1e30f);
                int nl = 0, nr = 0;
                for (int b = 0; b < split; ++b)
                    if (buckets[b].n) nl += buckets[b].n, l0 = glm::min(l0, buckets[b].lo), l1 = glm::max(l1, buckets[b].hi);
                for (int b = split; b < kBuckets; ++b)
                    if (buckets[b].n) nr += buckets[b].n, r0 = glm::min(r0, buckets[b].lo), r1 = glm::max(r1, buckets[b].hi);
                // A split with an empty side would separate nothing and leave a child with no
                // triangles.
                if (!nl || !nr) continue;
                // A ray meets a box roughly in proportion to its surface, so each side costs its
                // surface times the triangles to be tested there.
                const float cost = float(nl) * area(l0, l1) + float(nr) * area(r0, r1);
                if (cost < bestCost) bestCost = cost, bestSplit = split;
            }
            if (bestSplit > 0) {
                // Uses the same bucketOf as the counts above, so both sides are sure to hold
                // triangles. A stable partition keeps the order within each side, so the same
                // input gives the same tree.
                auto* it = std::stable_partition(order_.data() + first, order_.data() + first + count,
                                                 [&](int tri) { return bucketOf(tri) < bestSplit; });
                mid = int(it - order_.data());
            }
        }
        if (mid == first || mid == first + count) {
            mid = first + count / 2;
            std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + first + count, [&](int a, int b) {
                const float ca = centres_[size_t(a)][axis], cb = centres_[size_t(b)][axis];
                return ca != cb ? ca < cb : a < b;
            });
        }
        // The left half has to be built first, because Walk finds it at index + 1; the right one
        // starts wherever the left subtree ended, so its index is stored.
        Build(first, mid - first, depth + 1);
        const int right = Build(mid, first + count - mid, depth + 1);
        nodes_[size_t(index)].right = right;
        return index;
    }

    // Where the ray enters the node's box (a miss: beyond tmax).
    static float Enter(const Node& n, Vec3 o, Vec3 inv, float tmax) {
        // Starting at 0 gives an entry of 0 when the ray begins inside the box and drops boxes
        // wholly behind it.
        float t0 = 0, t1 = tmax;
        for (int a = 0; a < 3; ++a) {
            float ta = (n.lo[a] - o[a]) * inv[a], tb = (n.hi[a] - o[a]) * inv[a];
            // A ray going down an axis meets the high side first, so the two are put in order.
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // The ray leaves one pair of planes before it enters another, so it passes the box by.
            if (t0 > t1) return 1e30f;
        }
        return t0;
    }

    // Moeller-Trumbore, both sides.
    bool Triangle(int tri, Vec3 o, Vec3 d, float tmax, float& t, float& u, float& v) const {
        const Vec3 a = c_[size_t(tri) * 3], e1 = c_[size_t(tri) * 3 + 1] - a, e2 = c_[size_t(tri) * 3 + 2] - a;
        const Vec3 p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        // Close to zero when the ray runs along the triangle's plane or the triangle has no area.
        // Testing the size and not the sign is what lets both faces count.
        if (std::fabs(det) < 1e-12f) return false;
        const float inv = 1.0f / det;
        const Vec3 s = o - a;
        // u and v are the weights of the second and third corners at the hit; the first has 1 - u
        // - v.
        u = glm::dot(s, p) * inv;
        if (u < 0 || u > 1) return false;
        const Vec3 q = glm::cross(s, e1);
        v = glm::dot(d, q) * inv;
        if (v < 0 || u + v > 1) return false;
        t = glm::dot(e2, q) * inv;
        // Strictly less, so of two hits at the same distance the first one tested stays. t counts
        // in lengths of d and is a true distance only when d has length one.
        return t > 0 && t < tmax;
    }

    // Nearer branch first, so the first hits found cut the rest short.
    template <class F>
    void Walk(Vec3 o, Vec3 d, float& best, F&& found) const {
        if (nodes_.empty()) return;
        // A zero component becomes a tiny one, so the inverse stays finite. With an infinite
        // inverse, an origin lying exactly on a box side would give zero times infinity, and the
        // comparisons in Enter would fail.
        const Vec3 inv(1.0f / (d.x != 0 ? d.x : 1e-30f), 1.0f / (d.y != 0 ? d.y : 1e-30f), 1.0f / (d.z != 0 ? d.z : 1e-30f));
        // Depth stays under 40 + log2(triangles): one entry a level and its sibling fit.
        std::pair<int, float> stack[128];
        int top = 0;
        if (Enter(nodes_[0], o, inv, best) > best) return;
        stack[top++] = {0, 0.0f};
        while (top) {
            const auto [index, entry] = stack[--top];
            // best may have shrunk since this branch was put on the stack, so its entry is checked
            // again before any work is done.
            if (entry > best) continue;
            const Node& n = nodes_[size_t(index)];
            if (n.count) {
                for (int i = n.first; i < n.first + n.count; ++i) {
                    float t, u, v;
                    const int tri = order_[size_t(i)];
                    if (Triangle(tri, o, d, best, t, u, v)) {
                        // Lowered before the call back, so the rest of this leaf and all waiting
                        // branches are held to the new limit.
                        best = t;
                        if (found(tri, t, u, v)) return;
                    }
                }
                continue;
            }
            const int left = index + 1, right = n.right;
            const float tl = Enter(nodes_[size_t(left)], o, inv, best), tr = Enter(nodes_[size_t(right)], o, inv, best);
            if (tl <= tr) {
                // The farther child goes on first, so the nearer one comes off first. A child
                // entered beyond best is never stored.
                if (tr <= best) stack[top++] = {right, tr};
                if (tl <= best) stack[top++] = {left, tl};
            } else {
                if (tl <= best) stack[top++] = {left, tl};
                if (tr <= best) stack[top++] = {right, tr};
            }
        }
    }

    // Stays in the caller's order, as does centres_; building rearranges only order_, so the
    // indices reported need no translating.
    std::vector<Vec3> c_;
    std::vector<int> order_;
    std::vector<Vec3> centres_;
    std::vector<Node> nodes_;
};

#ifdef GH_HAVE_EMBREE
// --- Embree ------------------------------------------------------------------------------------
class EmbreeScene : public RayScene {
public:
    explicit EmbreeScene(const std::vector<Vec3>& corners) {
        // One build thread: the tree, and so the order of equal hits, is the same every run.
        device_ = rtcNewDevice("threads=1");
        scene_ = rtcNewScene(device_);
        rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
        const size_t n = corners.size() / 3;
        RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        // The buffer belongs to the geometry and is filled below, so the scene keeps no hold on
        // corners once it is built.
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), n * 3));
        auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
        for (size_t i = 0; i < n * 3; ++i) v[i * 3] = corners[i].x, v[i * 3 + 1] = corners[i].y, v[i * 3 + 2] = corners[i].z;
        // No corners are shared: triangle i uses 3i, 3i + 1 and 3i + 2, which makes Embree's
        // primitive number the same as the input's.
        for (size_t i = 0; i < n * 3; ++i) idx[i] = unsigned(i);
        // The order matters: the buffers are filled before the geometry is committed, and the
        // geometry is attached before the scene is committed, which is when the tree is built.
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene_, g);
        // The scene holds its own reference after the attach, so this gives up only the local one.
        rtcReleaseGeometry(g);
        rtcCommitScene(scene_);
    }
    ~EmbreeScene() override {
        rtcReleaseScene(scene_);
        rtcReleaseDevice(device_);
    }

    bool Intersect(Vec3 o, Vec3 d, float maxDistance, RayHit& hit) const override {
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        RTCRayHit rh{};
        Fill(rh.ray, o, d, maxDistance);
        // Embree leaves this untouched on a miss, so it has to start out invalid for the test
        // after the call to work.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene_, &ctx, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
        // Embree shortens tfar to the nearest hit, in the same lengths of d as our own tree.
        hit.distance = rh.ray.tfar;
        hit.primitive = int(rh.hit.primID);
        hit.u = rh.hit.u;
        hit.v = rh.hit.v;
        return true;
    }
    bool Occluded(Vec3 o, Vec3 d, float maxDistance) const override {
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        RTCRay ray{};
        Fill(ray, o, d, maxDistance);
        rtcOccluded1(scene_, &ctx, &ray);
        return ray.tfar < 0;  // set to -inf when something is in the way
    }

private:
    // Used by both queries so they see the same ray: it starts at the origin itself, ends at
    // maxDistance, and its full mask leaves no geometry out.
    static void Fill(RTCRay& r, Vec3 o, Vec3 d, float maxDistance) {
        r.org_x = o.x, r.org_y = o.y, r.org_z = o.z;
        r.dir_x = d.x, r.dir_y = d.y, r.dir_z = d.z;
        r.tnear = 0;
        r.tfar = maxDistance;
        r.mask = 0xffffffffu;
        r.flags = 0;
        r.time = 0;
    }
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
};
#endif

}  // namespace

// Gives our own tree even in a build that has Embree.
std::unique_ptr<RayScene> MakeOwnRayScene(const std::vector<Vec3>& corners) { return std::make_unique<OwnScene>(corners); }

// The choice is made at compile time. Triangle numbers agree between the two, but where several
// triangles are hit at the same distance they may pick different ones.
std::unique_ptr<RayScene> MakeRayScene(const std::vector<Vec3>& corners) {
#ifdef GH_HAVE_EMBREE
    return std::make_unique<EmbreeScene>(corners);
#else
    return MakeOwnRayScene(corners);
#endif
}

}  // namespace levelc
