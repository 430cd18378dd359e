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
// linear across the screen.
void OcclusionPicture::Raster(Vec3 a, Vec3 b, Vec3 c) {
    auto edge = [](const Vec3& p, const Vec3& q, float x, float y) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    float area = edge(a, b, c.x, c.y);
    if (!(std::fabs(area) > 1e-8f)) return;
    if (area < 0) std::swap(b, c), area = -area;
    const int stride = width_ + 2 * kMargin;
    const float lo = -float(kMargin), hiX = float(width_ + kMargin), hiY = float(height_ + kMargin);
    const float minX = std::max(std::min({a.x, b.x, c.x}), lo), maxX = std::min(std::max({a.x, b.x, c.x}), hiX);
    const float minY = std::max(std::min({a.y, b.y, c.y}), lo), maxY = std::min(std::max({a.y, b.y, c.y}), hiY);
    if (minX > maxX || minY > maxY) return;
    const int x0 = int(std::ceil(minX - 0.5f)), x1 = int(std::floor(maxX - 0.5f));
    const int y0 = int(std::ceil(minY - 0.5f)), y1 = int(std::floor(maxY - 0.5f));
    const float inv = 1.0f / area;
    for (int y = std::max(y0, -kMargin); y <= std::min(y1, height_ + kMargin - 1); ++y) {
        const float py = float(y) + 0.5f;
        float* row = &drawn_[size_t(y + kMargin) * size_t(stride)];
        for (int x = std::max(x0, -kMargin); x <= std::min(x1, width_ + kMargin - 1); ++x) {
            const float px = float(x) + 0.5f;
            const float w0 = edge(b, c, px, py), w1 = edge(c, a, px, py), w2 = edge(a, b, px, py);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float z = (w0 * a.z + w1 * b.z + w2 * c.z) * inv;
            float& d = row[x + kMargin];
            d = std::max(d, z);
        }
    }
}

void OcclusionPicture::Finish() {
    const int stride = width_ + 2 * kMargin;
    hidden_.assign(size_t(width_) * size_t(height_), 0.0f);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float m = drawn_[size_t(y + kMargin) * size_t(stride) + size_t(x + kMargin)];
            for (int dy = 0; dy <= 2 && m > 0; ++dy)
                for (int dx = 0; dx <= 2; ++dx) m = std::min(m, drawn_[size_t(y + dy) * size_t(stride) + size_t(x + dx)]);
            hidden_[size_t(y) * size_t(width_) + size_t(x)] = m;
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
