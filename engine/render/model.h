// model.h - models in the scene: the model asset (a .glb under content/models, loaded once and
// shared by everything that names it) and ModelRenderer, which draws a model or one named part of
// it and plays its animation clips with cross-fades.
// Depends on: engine/core (objects, registry, assets, time), model_data.h (the model itself).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/render/model_data.h"

namespace gh {

using Model = render::Model;

// The model at a content path through the asset cache; null with "path: what" when it cannot be had.
std::shared_ptr<Model> LoadModel(std::string_view contentPath, std::string* error = nullptr);

// Draws a model. With `node` set it draws only that node and what hangs below it, in the node's
// own frame: the object then stands where the part's pivot is (a door leaf's hinge, a shackle's
// pivot). Materials come from the file, tinted by `color`. Collision boxes are never drawn, nor
// the nodes named in `hide` (with what hangs below them). A figure's file may carry a coarse body
// beside the full one (mesh nodes whose extras have "gh_coarse": true, on the full body's skin):
// it is drawn instead where the figure is small on screen. Scene fields: model (content path),
// node, hide, scale, color, emissive, clip, loop, speed.
class ModelRenderer : public Component {
public:
    std::shared_ptr<Model> model;
    std::string node;
    std::vector<std::string> hide;  // parts not drawn ("state_on" of an objective still off)
    float scale = 1.0f;             // of the drawing only; the object's colliders keep their size
    Color color{1, 1, 1, 1};
    Color emissive{0, 0, 0, 1};
    std::string clip;  // played from the start; "" for the rest pose
    bool loop = true;
    float speed = 1.0f;  // playback rate of the clip
    // A still piece of furniture whose light is baked: where its rectangle lies in the level's
    // light map and its size, in texels (negative: lit from the probes), and the flickering lamp
    // whose share the light map's alpha holds for it (-1: none).
    Vec2 lightmapChart{-1, -1};
    Vec2 lightmapSize{0, 0};
    int lightmapFlicker = -1;

    static void Describe(TypeBuilder<ModelRenderer>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnStart() override;
    void OnFrame() override;
    void OnActivate() override;
    void OnDeactivate() override;
    ~ModelRenderer() override;

    // Cross-fades from what plays now to the named clip over fadeSeconds; a clip already playing
    // goes on. False (and nothing changes) when the model has no such clip.
    bool Play(std::string_view clipName, float fadeSeconds = 0.25f, bool loopClip = true);
    bool HasClip(std::string_view clipName) const;
    const std::string& Playing() const { return clip; }
    float ClipTime() const { return current_.time; }
    // A clip played once has reached its end.
    bool ClipFinished() const;
    // Moves the animation on by dt seconds (OnFrame does this with the frame's game time).
    void Advance(float dt);

    // --- for the renderer -----------------------------------------------------------------------
    struct Part {
        int node = -1, mesh = -1, primitive = -1;
        int skin = -1;  // skinned through this skin's palette
    };
    // False when there is nothing to draw (no model, or a node name it does not have).
    bool Resolve();
    const std::vector<Part>& Parts() const { return parts_; }
    // The coarse body, posed by the same palette as Parts() (which are then all skinned through
    // one skin, as these are); empty when the model has none.
    const std::vector<Part>& CoarseParts() const { return coarseParts_; }
    // Part's matrix in the drawn frame (for skinned parts: the frame the palette is in).
    const Mat4& PartMatrix(size_t part) const { return partMatrices_[part]; }
    const std::vector<Mat4>& Palette(int skin) const { return palettes_[size_t(skin)]; }
    bool Animated() const { return current_.clip != nullptr; }

    int registryIndex = -1;

private:
    struct Track {
        const render::AnimationClip* clip = nullptr;
        float time = 0;
        bool loop = true;
    };
    void UpdatePose();

    bool resolved_ = false, drawable_ = false;
    int drawRoot_ = -1;
    std::vector<Part> parts_, coarseParts_;
    std::vector<Mat4> partMatrices_;
    std::vector<std::vector<Mat4>> palettes_;
    Track current_, previous_;
    float fade_ = 0, fadeLength_ = 0;
    std::vector<render::NodePose> pose_, blendPose_;
    std::vector<Mat4> nodeMatrices_;
};

}  // namespace gh
