// Poses of models: node lookups, clip sampling, blending, node matrices and joint palettes.
#include <algorithm>
#include <cmath>

#include "engine/render/model_data.h"

namespace gh::render {
namespace {

// Builds translation * rotation * scale: scaling the rotation's columns applies scale first, along
// the node's own axes, and the last column moves the result into the parent's frame.
Mat4 Compose(const NodePose& p) {
    Mat4 m = glm::mat4_cast(p.rotation);
    m[0] *= p.scale.x;
    m[1] *= p.scale.y;
    m[2] *= p.scale.z;
    m[3] = Vec4(p.translation, 1);
    return m;
}

// Key values hold a quaternion as x, y, z, w, while the constructor takes w first.
Quat AsQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }

// Gives p0 at t = 0 and p1 at t = 1; at 0.5 the four weights are 0.5, 0.125, 0.5 and -0.125. The
// tangents must already be scaled to the length of the key interval.
Vec4 Hermite(Vec4 p0, Vec4 m0, Vec4 p1, Vec4 m1, float t) {
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

}  // namespace

// The first match wins when names repeat; -1 means not found.
int Model::FindNode(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return int(i);
    return -1;
}

// The result points into clips, so it holds only while that vector is left unchanged.
const AnimationClip* Model::FindClip(std::string_view name) const {
    for (const AnimationClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

// Counts per node, not per mesh: a mesh of 100 triangles used by two nodes adds 200.
int Model::TriangleCount() const {
    int total = 0;
    for (const ModelNode& n : nodes) {
        if (n.mesh < 0 || n.collision) continue;
        for (const ModelPrimitive& p : meshes[size_t(n.mesh)].primitives) total += int(p.mesh.indices.size() / 3);
    }
    return total;
}

std::vector<NodePose> Model::RestPose() const {
    std::vector<NodePose> pose(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) pose[i] = nodes[i].rest;
    return pose;
}

void Model::ResetPose(std::vector<NodePose>& pose) const {
    pose.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) pose[i] = nodes[i].rest;
}

// order must list each parent before its children, because a child reads its parent's finished
// matrix from out. The pose needs an entry for every node.
void Model::NodeMatrices(const std::vector<NodePose>& pose, std::vector<Mat4>& out) const {
    out.resize(nodes.size());
    for (int n : order) {
        const ModelNode& node = nodes[size_t(n)];
        Mat4 local = Compose(pose[size_t(n)]);
        out[size_t(n)] = node.parent >= 0 ? out[size_t(node.parent)] * local : local;
    }
    if (root < 0) return;
    // Model space is the root's frame: take the root's own placement out of everything.
    const Mat4 inv = glm::inverse(out[size_t(root)]);
    for (Mat4& m : out) m = inv * m;
}

// Writes only the components that have a channel; the rest of the pose keeps its values, so
// callers start from the rest pose. Times outside the keys hold the first or last value.
void SampleClip(const AnimationClip& clip, float t, std::vector<NodePose>& pose) {
    using Interp = AnimationChannel::Interpolation;
    using Path = AnimationChannel::Path;
    for (const AnimationChannel& ch : clip.channels) {
        if (ch.node < 0 || size_t(ch.node) >= pose.size() || ch.times.empty()) continue;
        const bool cubic = ch.interpolation == Interp::CubicSpline;
        // A cubic key takes three entries: incoming tangent, value, outgoing tangent. The value of
        // key 2 is therefore at index 7.
        auto value = [&](size_t k) { return ch.values[cubic ? k * 3 + 1 : k]; };
        const size_t keys = ch.times.size();
        Vec4 v;
        if (t <= ch.times.front() || keys == 1) {
            v = value(0);
        } else if (t >= ch.times.back()) {
            v = value(keys - 1);
        } else {
            // Finds the first key later than t, which needs ascending times. The end checks above
            // keep both k0 and k1 in range: with keys 0, 1, 2 and t = 1, k1 is 2, k0 is 1 and u is
            // 0.
            size_t k1 = size_t(std::upper_bound(ch.times.begin(), ch.times.end(), t) - ch.times.begin());
            size_t k0 = k1 - 1;
            const float dt = ch.times[k1] - ch.times[k0];
            const float u = dt > 0 ? (t - ch.times[k0]) / dt : 0.0f;
            if (ch.interpolation == Interp::Step) {
                v = value(k0);
            } else if (cubic) {
                // Stored tangents are per unit of clip time, so dt converts them to the 0..1 range
                // of u. The segment leaves k0 by its outgoing tangent and enters k1 by its
                // incoming one.
                v = Hermite(ch.values[k0 * 3 + 1], ch.values[k0 * 3 + 2] * dt, ch.values[k1 * 3 + 1], ch.values[k1 * 3] * dt, u);
                if (ch.path == Path::Rotation) v = glm::normalize(v);
            } else if (ch.path == Path::Rotation) {
                Quat q = glm::slerp(AsQuat(value(k0)), AsQuat(value(k1)), u);
                v = Vec4(q.x, q.y, q.z, q.w);
            } else {
                v = glm::mix(value(k0), value(k1), u);
            }
        }
        NodePose& p = pose[size_t(ch.node)];
        switch (ch.path) {
            case Path::Translation: p.translation = Vec3(v); break;
            case Path::Rotation: p.rotation = glm::normalize(AsQuat(v)); break;
            case Path::Scale: p.scale = Vec3(v); break;
        }
    }
}

// Blends in place: w = 0 keeps pose, w = 1 gives other. Nodes beyond the shorter of the two stay
// as they were.
void BlendPoses(std::vector<NodePose>& pose, const std::vector<NodePose>& other, float w) {
    w = std::clamp(w, 0.0f, 1.0f);
    const size_t n = std::min(pose.size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        NodePose& a = pose[i];
        const NodePose& b = other[i];
        a.translation = glm::mix(a.translation, b.translation, w);
        a.scale = glm::mix(a.scale, b.scale, w);
        a.rotation = glm::slerp(a.rotation, b.rotation, w);
    }
}

// The inverse bind matrix takes a vertex into its joint's space, and the joint's node matrix
// carries it to the posed place in model space. An invalid skin index leaves the palette empty.
void SkinPalette(const Model& model, int skin, const std::vector<Mat4>& nodeMatrices, std::vector<Mat4>& palette) {
    palette.clear();
    if (skin < 0 || size_t(skin) >= model.skins.size()) return;
    const ModelSkin& s = model.skins[size_t(skin)];
    palette.resize(s.joints.size());
    for (size_t j = 0; j < s.joints.size(); ++j) palette[j] = nodeMatrices[size_t(s.joints[j])] * s.inverseBind[j];
}

// Blends the matrices first and transforms once. Skipped influences are not made up for by
// rescaling the others, so the weights used should sum to 1.
Vec3 SkinPosition(const std::vector<Mat4>& palette, Vec3 position, Vec4 joints, Vec4 weights) {
    Mat4 m(0);
    for (int k = 0; k < 4; ++k) {
        size_t j = size_t(joints[k]);
        if (weights[k] != 0 && j < palette.size()) m += palette[j] * weights[k];
    }
    return Vec3(m * Vec4(position, 1));
}

}  // namespace gh::render
