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
    ready_ = false;
}

void OcclusionPicture::AddBox(const Mat4& world) {
    const Mat4 m = viewProjection_ * world;
    Vec4 c[8];
    bool anyInFront = false;
    for (int i = 0; i < 8; ++i) {
        c[i] = m * Vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
        anyInFront |= c[i].w >= near_;
    }
    if (!anyInFront) return;
    // The faces turned towards the eye cover the box's whole outline, nearer than the others.
    const Vec3 eye = Vec3(glm::inverse(world) * Vec4(eye_, 1.0f));
    const bool facing[6] = {eye.x < -0.5f, eye.x > 0.5f, eye.y < -0.5f, eye.y > 0.5f, eye.z < -0.5f, eye.z > 0.5f};
    for (int i = 0; i < 6; ++i) {
        if (!facing[i]) continue;
        const int* f = kFaces[i];
        Triangle(c[f[0]], c[f[1]], c[f[2]]);
        Triangle(c[f[0]], c[f[2]], c[f[3]]);
    }
}

// Cut at the view's start (w = near), then drawn as a fan.
void OcclusionPicture::Triangle(Vec4 a, Vec4 b, Vec4 c) {
    const Vec4 in[3] = {a, b, c};
    Vec4 out[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec4& p = in[i];
        const Vec4& q = in[(i + 1) % 3];
        const float dp = p.w - near_, dq = q.w - near_;
        if (dp >= 0) out[n++] = p;
        if ((dp >= 0) != (dq >= 0)) out[n++] = p + (q - p) * (dp / (dp - dq));
    }
    if (n < 3) return;
    Vec3 s[4];
    for (int i = 0; i < n; ++i) {
        const float w = std::max(out[i].w, near_);
        s[i] = Vec3((out[i].x / w * 0.5f + 0.5f) * float(width_), (out[i].y / w * 0.5f + 0.5f) * float(height_), 1.0f / w);
    }
    for (int i = 1; i + 1 < n; ++i) Raster(s[0], s[i], s[i + 1]);
}

// Pixel centres inside the triangle (edges included) keep the nearest 1/distance; 1/distance is
// linear across the screen. Each row is cut to the span the three edges leave, then filled.
void OcclusionPicture::Raster(Vec3 a, Vec3 b, Vec3 c) {
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 1e-8f)) return;
    if (area < 0) std::swap(b, c);
    // Inside where ex * x + ey * y + e0 >= 0 for all three edges.
    const Vec3 p[3] = {a, b, c};
    float ex[3], ey[3], e0[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3& from = p[i];
        const Vec3& to = p[(i + 1) % 3];
        ex[i] = -(to.y - from.y);
        ey[i] = to.x - from.x;
        e0[i] = -(ex[i] * from.x + ey[i] * from.y);
    }
    // 1/distance as a plane over the screen.
    const float det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const float zx = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / det;
    const float zy = ((c.z - a.z) * (b.x - a.x) - (b.z - a.z) * (c.x - a.x)) / det;
    const float z0 = a.z - zx * a.x - zy * a.y;
    const int stride = width_ + 2 * kMargin;
    const float minY = std::max(std::min({a.y, b.y, c.y}), -float(kMargin));
    const float maxY = std::min(std::max({a.y, b.y, c.y}), float(height_ + kMargin));
    const int y0 = std::max(int(std::ceil(minY - 0.5f)), -kMargin), y1 = std::min(int(std::floor(maxY - 0.5f)), height_ + kMargin - 1);
    for (int y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        float left = -float(kMargin), right = float(width_ + kMargin);
        for (int i = 0; i < 3; ++i) {
            const float k = ey[i] * py + e0[i];
            if (ex[i] > 0) left = std::max(left, -k / ex[i]);
            else if (ex[i] < 0) right = std::min(right, -k / ex[i]);
            else if (k < 0) right = left - 1;  // along this edge's outside: nothing in the row
        }
        const int x0 = std::max(int(std::ceil(left - 0.5f)), -kMargin), x1 = std::min(int(std::floor(right - 0.5f)), width_ + kMargin - 1);
        if (x0 > x1) continue;
        float* d = &drawn_[size_t(y + kMargin) * size_t(stride) + size_t(x0 + kMargin)];
        float z = zx * (float(x0) + 0.5f) + zy * py + z0;
        for (int x = x0; x <= x1; ++x, ++d, z += zx) *d = std::max(*d, z);
    }
}

// The farthest of each pixel and its eight neighbours: across the rows, then down the columns.
void OcclusionPicture::Finish() {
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
        for (int x = x0; x <= x1; ++x)
            if (row[x] <= mine) return false;
    }
    return true;
}

}  // namespace gh::render
