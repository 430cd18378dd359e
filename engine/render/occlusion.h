// occlusion.h - a coarse depth picture of the house's still boxes (walls, floors, ceilings) seen
// by one perspective camera, so that what lies wholly behind them is not drawn at all: the rooms
// behind the walls around the player, the storeys above the ceiling and below the floor.
//
// The picture only ever claims less than the boxes hide: it is drawn at pixel centres, then each
// pixel keeps the farthest depth of itself and its eight neighbours (a pixel is hidden only where
// its whole area is), and a thing counts as hidden only when every pixel its bounds cover lies in
// front of the nearest point of those bounds. Drawing fewer things never changes a pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace gh::render {

class OcclusionPicture {
public:
    // Starts an empty picture of width x height pixels for a perspective view-projection whose
    // clip w is the distance along the view (nearClip: where the view starts) from eye.
    void Begin(const Mat4& viewProjection, Vec3 eye, float nearClip, int width, int height);
    // A unit box (-0.5..0.5 on each axis) placed by world, as a solid. Kept until Finish.
    void AddBox(const Mat4& world);
    // After the last box: draws the boxes nearest first, leaving out those wholly behind what is
    // already drawn, then makes the picture conservative (see above) and ready for the tests.
    void Finish();

    // Wholly behind the boxes drawn (false before Finish, or for anything reaching the view's
    // start, where the picture cannot tell).
    bool BoxHidden(Vec3 boxMin, Vec3 boxMax) const;
    bool SphereHidden(Vec3 centre, float radius) const { return BoxHidden(centre - Vec3(radius), centre + Vec3(radius)); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // 1 / distance of the nearest box at a pixel after Finish (0 where nothing covers it).
    float InverseDepthAt(int x, int y) const { return hidden_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Of the last Finish: boxes drawn, and those left out as already hidden.
    int BoxesDrawn() const { return boxesDrawn_; }
    int BoxesSkipped() const { return boxesSkipped_; }

private:
    struct Box {
        Mat4 world;
        float distance;  // squared, eye to the nearest point, for the order
        uint8_t facing;  // bits of the faces turned towards the eye, as kFaces
    };
    void DrawBox(const Box& box);
    void Face(const Vec4* corners, const int* quad);
    void Raster(const Vec3* s, int n);

    std::vector<Box> boxes_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> buckets_;
    int boxesDrawn_ = 0, boxesSkipped_ = 0;

    Mat4 viewProjection_{1};
    Vec3 eye_{0};
    float near_ = 0.05f;
    int width_ = 0, height_ = 0;
    bool ready_ = false;
    std::vector<float> drawn_;   // 1 / distance per pixel, the largest (nearest) box's
    std::vector<float> across_;  // eroded along the rows only
    std::vector<float> hidden_;  // eroded both ways
};

}  // namespace gh::render
