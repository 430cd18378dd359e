/*
 * Loads models from content and keeps each renderer's model posed over time. Resolve turns the
 * chosen nodes into parts once and starts the configured clip; after that, each frame Advance
 * moves the clip times and UpdatePose recomputes node matrices, part matrices and joint palettes.
 * Play moves the running track into previous_, and the two are blended until the fade ends.
 * Resolve has to come before UpdatePose, since it sets the draw root, the parts and the number of
 * palettes that UpdatePose works from.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/render_internal.h"

namespace gh {

std::shared_ptr<Model> LoadModel(std::string_view contentPath, std::string* error) { return LoadAsset<Model>(contentPath, error); }

namespace render {

// The asset loader: a content path to a shared Model; problems that only skip a part are logged
// once here, with the file and the node.
std::shared_ptr<Model> LoadModelAsset(std::string_view path, std::string& error) {
    std::string why;
    auto bytes = ReadContentBytes(path, &why);
    if (!bytes) {
        // The reader's reason is used when it gives one, otherwise a general text, so the message
        // is never just the path.
        error = "model '" + std::string(path) + "': " + (why.empty() ? "cannot be read" : why);
        return nullptr;
    }
    std::optional<Model> m = ParseGlb(bytes->data(), bytes->size(), std::string(path), error);
    if (!m) return nullptr;
    for (const std::string& w : m->warnings) LogWarning("model: " + w);
    return std::make_shared<Model>(std::move(*m));
}

}  // namespace render

void ModelRenderer::Describe(TypeBuilder<ModelRenderer>& t) {
    t.Field("model", &ModelRenderer::model)
        .Field("node", &ModelRenderer::node)
        .Field("hide", &ModelRenderer::hide)
        .Field("scale", &ModelRenderer::scale)
        .Field("color", &ModelRenderer::color)
        .Field("emissive", &ModelRenderer::emissive)
        .Field("clip", &ModelRenderer::clip)
        .Field("loop", &ModelRenderer::loop)
        .Field("speed", &ModelRenderer::speed)
        .Field("lightmapChart", &ModelRenderer::lightmapChart)
        .Field("lightmapSize", &ModelRenderer::lightmapSize)
        .Field("lightmapFlicker", &ModelRenderer::lightmapFlicker);
}

void ModelRenderer::OnActivate() { render::ListAdd(render::Lists().models, this); }
void ModelRenderer::OnDeactivate() { render::ListRemove(render::Lists().models, this); }
// Removal is repeated here so that the list keeps no pointer to a destroyed renderer even if
// OnDeactivate did not run.
ModelRenderer::~ModelRenderer() { render::ListRemove(render::Lists().models, this); }

// Does its work once and then returns the stored result, failures included, so each warning
// appears once. Later changes to model, node or hide have no effect while resolved_ stays set.
bool ModelRenderer::Resolve() {
    if (resolved_) return drawable_;
    resolved_ = true;
    drawable_ = false;
    if (!model) return false;
    const Model& m = *model;
    const std::string where = Owner() ? Owner()->Path() : std::string("?");
    drawRoot_ = m.root;
    if (!node.empty()) {
        drawRoot_ = m.FindNode(node);
        if (drawRoot_ < 0) {
            LogWarning("render: " + where + ": ModelRenderer.node: '" + node + "' is not a node of " + m.path);
            return false;
        }
    }
    // The nodes to draw: the subtree of the draw root, or everything when the model has no root.
    for (const std::string& h : hide)
        if (m.FindNode(h) < 0) LogWarning("render: " + where + ": ModelRenderer.hide: '" + h + "' is not a node of " + m.path);
    // Compares names, so every node sharing a hidden name is hidden, not just the first one
    // FindNode would return.
    auto hidden = [&](int n) { return std::find(hide.begin(), hide.end(), m.nodes[size_t(n)].name) != hide.end(); };
    std::vector<int> nodes;
    std::vector<int> stack;
    if (drawRoot_ >= 0) stack.push_back(drawRoot_);
    else
        for (int n : m.order)
            if (m.nodes[size_t(n)].parent < 0) stack.push_back(n);
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        // Skipping before the children are pushed drops the whole subtree, not only this node.
        if (hidden(n)) continue;
        nodes.push_back(n);
        for (int c : m.nodes[size_t(n)].children) stack.push_back(c);
    }
    parts_.clear();
    coarseParts_.clear();
    // A node is coarse when its extras hold gh_coarse as true or as a non-zero number. Other value
    // types, and extras that are not an object, count as not coarse.
    auto coarse = [&](const render::ModelNode& mn) {
        auto it = mn.extras.is_object() ? mn.extras.find("gh_coarse") : mn.extras.end();
        return it != mn.extras.end() && (it->is_boolean() ? it->get<bool>() : it->is_number() && it->get<double>() != 0);
    };
    for (int n : nodes) {
        const render::ModelNode& mn = m.nodes[size_t(n)];
        if (mn.mesh < 0 || mn.collision) continue;
        std::vector<Part>& into = coarse(mn) ? coarseParts_ : parts_;
        const auto& prims = m.meshes[size_t(mn.mesh)].primitives;
        for (size_t p = 0; p < prims.size(); ++p) {
            // One part per primitive. A skin of -1 means the part is placed by its node's matrix,
            // which is also what remains when the skin has too many joints.
            Part part{n, mn.mesh, int(p), -1};
            if (prims[p].skinned && mn.skin >= 0) {
                if (m.skins[size_t(mn.skin)].joints.size() > size_t(render::kMaxJoints)) {
                    LogWarning("render: " + where + ": " + m.path + ": skin of node '" + mn.name + "' has more than " +
                               std::to_string(render::kMaxJoints) + " joints; drawn in its rest shape");
                } else {
                    part.skin = mn.skin;
                }
            }
            into.push_back(part);
        }
    }
    // The coarse body stands in for the full one only when one palette poses both (and not at all
    // when the full one is hidden).
    if (parts_.empty()) coarseParts_.clear();
    if (!coarseParts_.empty()) {
        // Every part of both sets must match the skin of the first full part. Skins 0, 0 with a
        // coarse 0 pass; a single part with skin 1 or -1 drops the coarse set.
        const int skin = parts_[0].skin;
        bool oneSkin = skin >= 0;
        for (const std::vector<Part>* set : {&parts_, &coarseParts_})
            for (const Part& p : *set) oneSkin = oneSkin && p.skin == skin;
        if (!oneSkin) {
            LogWarning("render: " + where + ": " + m.path + ": the coarse body (gh_coarse) is not skinned like the full one through one skin; not drawn");
            coarseParts_.clear();
        }
    }
    // Must be sized before UpdatePose below, which fills one palette per skin by index.
    palettes_.assign(m.skins.size(), {});
    if (!clip.empty() && !current_.clip) {
        current_.clip = m.FindClip(clip);
        current_.loop = loop;
        current_.time = 0;
        if (!current_.clip) LogWarning("render: " + where + ": ModelRenderer.clip: '" + clip + "' is not a clip of " + m.path);
    }
    UpdatePose();
    drawable_ = true;
    return true;
}

void ModelRenderer::OnStart() { Resolve(); }

void ModelRenderer::OnFrame() { Advance(GameTime().delta); }

bool ModelRenderer::HasClip(std::string_view name) const { return model && model->FindClip(name) != nullptr; }

// Relies on Advance holding a clip that does not loop at exactly its duration. A looping clip
// never counts as finished.
bool ModelRenderer::ClipFinished() const {
    return current_.clip && !current_.loop && current_.time >= current_.clip->duration;
}

// Returns false for an unknown clip and leaves playback alone. Asking for the clip already playing
// changes only its loop flag: the time runs on and no fade starts.
bool ModelRenderer::Play(std::string_view name, float fadeSeconds, bool loopClip) {
    if (!model) return false;
    // Comes first so that a clip named in the clip field is already current and becomes the one to
    // fade from.
    Resolve();
    const render::AnimationClip* c = model->FindClip(name);
    if (!c) return false;
    if (c == current_.clip) {
        current_.loop = loopClip;
        return true;
    }
    // Only one older track is kept, so a Play during a fade drops the clip that was fading out.
    previous_ = current_;
    current_ = {c, 0.0f, loopClip};
    clip = std::string(name);
    loop = loopClip;
    // With nothing to fade from, or a negative length, the switch is immediate: UpdatePose ignores
    // previous_ at length 0 and the next Advance clears it.
    fadeLength_ = previous_.clip ? std::max(0.0f, fadeSeconds) : 0.0f;
    fade_ = 0;
    UpdatePose();
    return true;
}

void ModelRenderer::Advance(float dt) {
    if (!Resolve() || !current_.clip) return;
    auto step = [&](Track& t) {
        if (!t.clip) return;
        t.time += dt * speed;
        const float d = t.clip->duration;
        // With a duration of 2, a looping clip that reaches 2.2 continues at 0.2, while one that
        // does not loop stays at 2.
        if (t.loop && d > 0) t.time = std::fmod(t.time, d);
        else t.time = std::min(t.time, d);
        // fmod keeps the sign, so a loop played backwards to -0.2 with a duration of 2 needs this
        // to continue at 1.8.
        if (t.time < 0) t.time += d;
    };
    step(current_);
    if (previous_.clip) {
        step(previous_);
        // Uses dt without speed, so the fade lasts the requested seconds however fast the clips
        // play.
        fade_ += dt;
        if (fade_ >= fadeLength_) previous_.clip = nullptr;
    }
    UpdatePose();
}

void ModelRenderer::UpdatePose() {
    if (!model) return;
    const Model& m = *model;
    // Sampling leaves components without a channel untouched, so without this reset they would
    // carry over from the last clip or blend.
    m.ResetPose(pose_);
    if (current_.clip) render::SampleClip(*current_.clip, current_.time, pose_);
    if (previous_.clip && fadeLength_ > 0) {
        m.ResetPose(blendPose_);
        render::SampleClip(*previous_.clip, previous_.time, blendPose_);
        // Smooth in and out, so neither end of the fade jerks.
        float w = std::clamp(fade_ / fadeLength_, 0.0f, 1.0f);
        // A quarter of the way through the fade, the weight is 0.0625 * 2.5, about 0.156.
        w = w * w * (3 - 2 * w);
        // Blends from the old clip's pose towards the new one. The result lands in blendPose_,
        // hence the swap, which also keeps both buffers for reuse.
        render::BlendPoses(blendPose_, pose_, w);
        pose_.swap(blendPose_);
    }
    m.NodeMatrices(pose_, nodeMatrices_);
    // Makes the chosen node the origin, cancelling its own animated motion too. The model's root
    // needs no such step because NodeMatrices has already made it the origin.
    const Mat4 frame = drawRoot_ >= 0 && drawRoot_ != m.root ? glm::inverse(nodeMatrices_[size_t(drawRoot_)]) : Mat4(1);
    // Only the full parts get matrices. Coarse parts that survive Resolve share one skin with
    // them, so the same frame and palette pose both.
    partMatrices_.resize(parts_.size());
    for (size_t i = 0; i < parts_.size(); ++i) {
        const Part& p = parts_[i];
        // A skinned mesh is placed by its joints alone; its node's own transform does not count.
        partMatrices_[i] = p.skin >= 0 ? frame : frame * nodeMatrices_[size_t(p.node)];
    }
    // Palettes stay in model space and do not include frame, which is why skinned parts carry it
    // as their part matrix.
    for (size_t s = 0; s < m.skins.size(); ++s) render::SkinPalette(m, int(s), nodeMatrices_, palettes_[s]);
}

}  // namespace gh
