#include "engine/render/occlusion.h"

#include <algorithm>
#include <cmath>

namespace gh::render {
namespace {

// The picture reaches one pixel past each side of the view, so the pixels at its edges have all
// their neighbours when it is eroded.
constexpr int kMargin = 1;

// Corners of the unit box by bits (x, y, z); each face as a quad of them.
constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

}  // namespace

void OcclusionPicture::Begin(const Mat4& viewProjection, Vec3 eye, float nearClip, int width, int height) {
    viewProjection_ = viewProjection;
    eye_ = eye;
    near_ = std::max(nearClip, 1e-4f);
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    drawn_.assign(size_t(width_ + 2 * kMargin) * size_t(height_ + 2 * kMargin), 0.0f);
    boxes_.clear();
    ready_ = false;
}

void OcclusionPicture::AddBox(const Mat4& world) {
    // The eye in the box's own space, by the 3x3 inverse of its axes (a box is placed by a
    // scale, a turn and a move, nothing that bends w).
    const Vec3 c0(world[0]), c1(world[1]), c2(world[2]);
    const Vec3 r0 = glm::cross(c1, c2), r1 = glm::cross(c2, c0), r2 = glm::cross(c0, c1);
    const float det = glm::dot(c0, r0);
    if (!(std::fabs(det) > 1e-12f)) return;  // flat in some direction: hides nothing
    const Vec3 d = eye_ - Vec3(world[3]);
    const Vec3 eye = Vec3(glm::dot(d, r0), glm::dot(d, r1), glm::dot(d, r2)) / det;
    // The faces turned towards the eye cover the box's whole outline, nearer than the others.
    uint8_t facing = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (eye[axis] < -0.5f) facing |= uint8_t(1u << (2 * axis));
        if (eye[axis] > 0.5f) facing |= uint8_t(2u << (2 * axis));
    }
    // Ordered by the distance to the box's nearest point: a long wall's middle may lie farther
    // than a cupboard it hides.
    const Vec3 nearest = glm::clamp(eye, Vec3(-0.5f), Vec3(0.5f));
    const Vec3 gap = d - (c0 * nearest.x + c1 * nearest.y + c2 * nearest.z);
    boxes_.push_back({world, glm::dot(gap, gap), facing});
}

void OcclusionPicture::DrawBox(const Box& box) {
    const Mat4 m = viewProjection_ * box.world;
    // The corners by bits (x, y, z), from the middle and half of each side.
    const Vec4 ax = m[0] * 0.5f, ay = m[1] * 0.5f, az = m[2] * 0.5f;
    Vec4 c[8];
    bool anyInFront = false, allInFront = true;
    for (int i = 0; i < 8; ++i) {
        c[i] = m[3] + ((i & 1) ? ax : -ax) + ((i & 2) ? ay : -ay) + ((i & 4) ? az : -az);
        anyInFront |= c[i].w >= near_;
        allInFront &= c[i].w >= near_;
    }
    if (!anyInFront) return;
    // Most boxes of a house lie behind the walls of the rooms around the eye, drawn before them:
    // where every pixel its outline could touch is already nearer than its nearest corner, the
    // box would change nothing.
    if (allInFront) {
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, nearest = 1e30f;
        for (const Vec4& p : c) {
            const float x = (p.x / p.w * 0.5f + 0.5f) * float(width_), y = (p.y / p.w * 0.5f + 0.5f) * float(height_);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            nearest = std::min(nearest, p.w);
        }
        const int x0 = std::max(int(std::ceil(minX - 0.5f)), -kMargin), x1 = std::min(int(std::floor(maxX - 0.5f)), width_ + kMargin - 1);
        const int y0 = std::max(int(std::ceil(minY - 0.5f)), -kMargin), y1 = std::min(int(std::floor(maxY - 0.5f)), height_ + kMargin - 1);
        if (x0 > x1 || y0 > y1) return;  // covers no pixel centre
        const float mine = 1.0f / nearest;
        const int stride = width_ + 2 * kMargin;
        int open = 0;  // pixels farther than the box (counted, not searched: the loop vectorises)
        for (int y = y0; y <= y1 && open == 0; ++y) {
            const float* row = &drawn_[size_t(y + kMargin) * size_t(stride) + size_t(kMargin)];
            for (int x = x0; x <= x1; ++x) open += row[x] < mine;
        }
        if (open == 0) {
            ++boxesSkipped_;
            return;
        }
    }
    ++boxesDrawn_;
    for (int i = 0; i < 6; ++i)
        if (box.facing & (1u << i)) Face(c, kFaces[i]);
}

// A face cut at the view's start (w = near), then drawn as one convex outline.
void OcclusionPicture::Face(const Vec4* corners, const int* quad) {
    Vec4 out[5];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec4& p = corners[quad[i]];
        const Vec4& q = corners[quad[(i + 1) % 4]];
        const float dp = p.w - near_, dq = q.w - near_;
        if (dp >= 0) out[n++] = p;
        if ((dp >= 0) != (dq >= 0)) out[n++] = p + (q - p) * (dp / (dp - dq));
    }
    if (n < 3) return;
    Vec3 s[5];
    for (int i = 0; i < n; ++i) {
        const float w = std::max(out[i].w, near_);
        s[i] = Vec3((out[i].x / w * 0.5f + 0.5f) * float(width_), (out[i].y / w * 0.5f + 0.5f) * float(height_), 1.0f / w);
    }
    Raster(s, n);
}

// Pixel centres inside the convex outline (edges included) keep the nearest 1/distance;
// 1/distance is linear across the screen over a flat face. Each row is cut to the span the
// edges leave, then filled.
void OcclusionPicture::Raster(const Vec3* in, int n) {
    Vec3 p[5];
    float area = 0;
    for (int i = 0; i < n; ++i) {
        const Vec3& a = in[i];
        const Vec3& b = in[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    if (!(std::fabs(area) > 1e-8f)) return;
    for (int i = 0; i < n; ++i) p[i] = area > 0 ? in[i] : in[n - 1 - i];
    // 1/distance as a plane over the screen, from the widest triangle of the fan.
    int best = 1;
    float bestArea = 0;
    for (int i = 1; i + 1 < n; ++i) {
        const float t = std::fabs((p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i].y - p[0].y) * (p[i + 1].x - p[0].x));
        if (t > bestArea) bestArea = t, best = i;
    }
    const Vec3 &a = p[0], &b = p[best], &c = p[best + 1];
    const float det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(det) > 1e-8f)) return;
    const float zx = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / det;
    const float zy = ((c.z - a.z) * (b.x - a.x) - (b.z - a.z) * (c.x - a.x)) / det;
    const float z0 = a.z - zx * a.x - zy * a.y;
    // Inside where ex * x + ey * y + e0 >= 0 for every edge.
    float ex[5], ey[5], e0[5];
    float minY = 1e30f, maxY = -1e30f;
    for (int i = 0; i < n; ++i) {
        const Vec3& from = p[i];
        const Vec3& to = p[(i + 1) % n];
        ex[i] = -(to.y - from.y);
        ey[i] = to.x - from.x;
        e0[i] = -(ex[i] * from.x + ey[i] * from.y);
        minY = std::min(minY, from.y), maxY = std::max(maxY, from.y);
    }
    minY = std::max(minY, -float(kMargin));
    maxY = std::min(maxY, float(height_ + kMargin));
    const int stride = width_ + 2 * kMargin;
    const int y0 = std::max(int(std::ceil(minY - 0.5f)), -kMargin), y1 = std::min(int(std::floor(maxY - 0.5f)), height_ + kMargin - 1);
    for (int y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        float left = -float(kMargin), right = float(width_ + kMargin);
        for (int i = 0; i < n; ++i) {
            const float k = ey[i] * py + e0[i];
            if (ex[i] > 0) left = std::max(left, -k / ex[i]);
            else if (ex[i] < 0) right = std::min(right, -k / ex[i]);
            else if (k < 0) right = left - 1;  // along this edge's outside: nothing in the row
        }
        const int x0 = std::max(int(std::ceil(left - 0.5f)), -kMargin), x1 = std::min(int(std::floor(right - 0.5f)), width_ + kMargin - 1);
        if (x0 > x1) continue;
        float* d = &drawn_[size_t(y + kMargin) * size_t(stride) + size_t(kMargin)];
        const float rowZ = zy * py + z0 + 0.5f * zx;
        for (int x = x0; x <= x1; ++x) d[x] = std::max(d[x], rowZ + zx * float(x));
    }
}

// The boxes nearest first (by half-metre steps, which is order enough for the skipping), then
// the farthest of each pixel and its eight neighbours: across the rows, then down the columns.
void OcclusionPicture::Finish() {
    constexpr int kSteps = 128;
    buckets_.assign(kSteps + 1, 0);
    auto step = [](float distance2) { return std::min(int(std::sqrt(distance2) * 2.0f), kSteps - 1); };
    for (const Box& b : boxes_) ++buckets_[size_t(step(b.distance)) + 1];
    for (int i = 0; i < kSteps; ++i) buckets_[size_t(i) + 1] += buckets_[size_t(i)];
    order_.resize(boxes_.size());
    for (uint32_t i = 0; i < uint32_t(boxes_.size()); ++i) order_[buckets_[size_t(step(boxes_[i].distance))]++] = i;
    boxesDrawn_ = boxesSkipped_ = 0;
    for (uint32_t i : order_) DrawBox(boxes_[i]);

    const int stride = width_ + 2 * kMargin;
    const int rows = height_ + 2 * kMargin;
    across_.resize(size_t(width_) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const float* in = &drawn_[size_t(y) * size_t(stride)];
        float* out = &across_[size_t(y) * size_t(width_)];
        for (int x = 0; x < width_; ++x) out[x] = std::min({in[x], in[x + 1], in[x + 2]});
    }
    hidden_.resize(size_t(width_) * size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const float* r0 = &across_[size_t(y) * size_t(width_)];
        const float* r1 = r0 + width_;
        const float* r2 = r1 + width_;
        float* out = &hidden_[size_t(y) * size_t(width_)];
        for (int x = 0; x < width_; ++x) out[x] = std::min({r0[x], r1[x], r2[x]});
    }
    ready_ = true;
}

bool OcclusionPicture::BoxHidden(Vec3 lo, Vec3 hi) const {
    if (!ready_) return false;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, nearest = 1e30f;
    for (int i = 0; i < 8; ++i) {
        const Vec4 c = viewProjection_ * Vec4((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1.0f);
        if (!(c.w >= near_)) return false;
        const float x = (c.x / c.w * 0.5f + 0.5f) * float(width_), y = (c.y / c.w * 0.5f + 0.5f) * float(height_);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        nearest = std::min(nearest, c.w);
    }
    if (maxX < 0 || maxY < 0 || minX > float(width_) || minY > float(height_)) return false;
    const int x0 = std::clamp(int(std::floor(minX)), 0, width_ - 1), x1 = std::clamp(int(std::floor(maxX)), 0, width_ - 1);
    const int y0 = std::clamp(int(std::floor(minY)), 0, height_ - 1), y1 = std::clamp(int(std::floor(maxY)), 0, height_ - 1);
    // A hair nearer than the bounds' nearest point, so a thing is never hidden by its own surface.
    const float mine = 1.0f / nearest * 1.0001f + 1e-6f;
    for (int y = y0; y <= y1; ++y) {
        const float* row = &hidden_[size_t(y) * size_t(width_)];
        int open = 0;
        for (int x = x0; x <= x1; ++x) open += row[x] <= mine;
        if (open) return false;
    }
    return true;
}

}  // namespace gh::render
