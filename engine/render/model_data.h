// model_data.h - 3-D models read from binary glTF files (.glb): meshes of one or more primitives
// with their materials and embedded images, the node tree, skins, animation clips, collision boxes
// (nodes named "COL_...") and the root node's extras (gh_kind, gh_footprint, ...). Also the pose
// maths shared by the drawing and the tests: sampling clips, blending poses, node matrices and
// joint palettes.
//
// Axes: files use glTF's own (right-handed, +Y up, the model's front towards +Z, its right towards
// -X); the loader mirrors x so that everything here is in the house's axes (+X right, +Y up, +Z
// forward). Triangle winding is turned to match, so normals and windings agree as in mesh_data.h.
//
// Model space is the root node's own frame: the root's transform is dropped, so an object carrying
// the model stands where the root's origin (the centre of its footprint on the floor) is.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "engine/render/image_io.h"
#include "engine/render/mesh_data.h"

namespace gh::render {

inline constexpr int kMaxJoints = 64;  // joints one skin may have and still be skinned on the GPU

struct ModelMaterial {
    enum class Alpha { Opaque, Mask, Blend };
    std::string name;
    Vec4 baseColor{1};                // linear factor times the texture
    Vec3 emissive{0};
    int baseColorImage = -1;          // index into Model::images, -1 for none
    int normalImage = -1;
    int metallicRoughnessImage = -1;  // green roughness, blue metalness
    float metallic = 1.0f;
    float roughness = 1.0f;
    float normalScale = 1.0f;
    Alpha alpha = Alpha::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
};

struct ModelPrimitive {
    MeshData mesh;      // with extras (tangent, second uv set, joints, weights) when the file has them
    int material = -1;  // -1: plain white
    bool skinned = false;
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

struct NodePose {
    Vec3 translation{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1};
};

struct ModelNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    NodePose rest;       // local transform as exported
    int mesh = -1;       // index into Model::meshes
    int skin = -1;       // index into Model::skins
    bool collision = false;  // a "COL_" box: never drawn
    nlohmann::json extras;   // null when none
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;        // node indices
    std::vector<Mat4> inverseBind;  // one per joint, model space
};

struct AnimationChannel {
    enum class Path { Translation, Rotation, Scale };
    enum class Interpolation { Linear, Step, CubicSpline };
    int node = -1;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;  // seconds, increasing
    // Per key: the value (xyz, or a quaternion as xyzw); cubic splines keep in-tangent, value,
    // out-tangent for each key, three entries per key.
    std::vector<Vec4> values;
};

struct AnimationClip {
    std::string name;
    float duration = 0;  // the last key time over all channels
    std::vector<AnimationChannel> channels;
};

// A box for the physics and the navigation mesh, in model space: its centre, rotation and half
// extents (the COL_ node's scale).
struct CollisionBox {
    std::string name;
    Vec3 centre{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 halfExtents{0.5f};
};

class Model {
public:
    std::string path;  // content path or file name, for messages
    std::vector<ModelNode> nodes;
    int root = -1;     // the node model space is anchored on; -1: the scene's own frame
    std::vector<int> sceneRoots;
    std::vector<int> order;  // every node, parents before their children
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<Image> images;  // RGBA, rows top to bottom as stored in the file
    std::vector<ModelSkin> skins;
    std::vector<AnimationClip> clips;
    std::vector<CollisionBox> collisionBoxes;
    nlohmann::json extras;  // of the root node; null when none
    std::vector<std::string> warnings;  // things skipped while loading, each naming file and node

    int FindNode(std::string_view name) const;
    const AnimationClip* FindClip(std::string_view name) const;
    // Triangles drawn for the whole model (collision boxes have no mesh).
    int TriangleCount() const;
    // The rest pose of every node.
    std::vector<NodePose> RestPose() const;
    void ResetPose(std::vector<NodePose>& pose) const;  // the same without allocating once sized
    // Model-space matrix of every node for a pose (nodes outside the root's subtree get the
    // scene's frame with the root's transform taken out).
    void NodeMatrices(const std::vector<NodePose>& pose, std::vector<Mat4>& out) const;
};

// Reads a .glb from memory. nullopt and "file: what" when it cannot be used at all; smaller
// problems are skipped and listed in Model::warnings.
std::optional<Model> ParseGlb(const unsigned char* bytes, size_t size, const std::string& file, std::string& error);

// Writes the clip's value at time t (seconds, clamped to the clip) into the animated nodes of pose.
void SampleClip(const AnimationClip& clip, float t, std::vector<NodePose>& pose);
// pose = pose blended towards other by w (0 keeps pose, 1 gives other).
void BlendPoses(std::vector<NodePose>& pose, const std::vector<NodePose>& other, float w);
// Joint matrices of a skin (joint's model matrix times its inverse bind matrix).
void SkinPalette(const Model& model, int skin, const std::vector<Mat4>& nodeMatrices, std::vector<Mat4>& palette);
// What the GPU does with one vertex: its skinned model-space position.
Vec3 SkinPosition(const std::vector<Mat4>& palette, Vec3 position, Vec4 joints, Vec4 weights);

}  // namespace gh::render
