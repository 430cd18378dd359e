// Binary glTF through tinygltf: its parser reads the container, the JSON and the buffers; this file
// turns what it found into the house's Model (axes mirrored, windings turned, images decoded by
// our own image reader).
// Ours first: tinygltf would otherwise bring in the json library with hidden visibility.
#include "engine/render/model_data.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gh::render {
namespace {

namespace tg = tinygltf;

// Mirror across x: the file's right-handed frame into the house's.
Vec3 Mirror(Vec3 v) { return {-v.x, v.y, v.z}; }
// Under a mirror across x, the part of a rotation about x keeps its sense and the parts about y
// and z reverse. A quarter turn about +y becomes a quarter turn about -y.
Quat Mirror(Quat q) { return Quat(q.w, q.x, -q.y, -q.z); }
// The mirror is its own inverse, so s * m * s expresses the same transform in mirrored axes: a
// move by (2, 0, 0) becomes (-2, 0, 0) and a scale stays unchanged. Products carry over as well,
// Mirror(a * b) = Mirror(a) * Mirror(b), which keeps parent chains and bind matrices consistent.
Mat4 Mirror(const Mat4& m) {
    const Mat4 s = glm::scale(Mat4(1), Vec3(-1, 1, 1));
    return s * m * s;
}

// The images come to us undecoded: stb through image_io.cpp decodes them, as it does textures.
bool DecodeGltfImage(tg::Image* image, const int index, std::string* err, std::string*, int, int, const unsigned char* bytes,
                     int size, void*) {
    // The decoder takes a vector, so the loader's bytes are copied. The name built here identifies
    // the image in an error message by its index and, when it has one, its name.
    std::vector<unsigned char> data(bytes, bytes + size);
    std::string why;
    std::optional<Image> img = DecodeImage(data, "image " + std::to_string(index) + (image->name.empty() ? "" : " '" + image->name + "'"), why);
    if (!img) {
        // The loader hands this text on to ParseGlb, which strips the trailing newlines and puts
        // the file's name in front.
        if (err) *err += why + "\n";
        return false;
    }
    image->width = img->width;
    image->height = img->height;
    // ParseGlb accepts the pixels only if their number equals width * height * 4, so these fields
    // have to describe the buffer moved in below.
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(img->pixels);
    return true;
}

nlohmann::json ExtrasOf(const std::string& original) {
    if (original.empty()) return nullptr;
    // The false turns exceptions off: malformed text comes back as a discarded value, which is
    // turned into null like absent extras.
    nlohmann::json j = nlohmann::json::parse(original, nullptr, false);
    return j.is_discarded() ? nlohmann::json(nullptr) : j;
}

// Unpacks accessors into flat arrays, following accessor, buffer view and buffer by index. Its
// methods return false with the reason in why, and leave it to the caller whether that costs an
// attribute, a primitive or the whole file. It holds references, so it must not outlive the models
// it was given.
class Reader {
public:
    Reader(const tg::Model& g, Model& m) : g_(g), m_(m) {}

    // Reads an accessor as floats, comps per element; normalised integers become 0..1.
    bool Floats(int accessor, int comps, std::vector<float>& out, std::string& why) const {
        // The comma form used in these checks stores the reason and then returns false.
        if (accessor < 0 || size_t(accessor) >= g_.accessors.size()) return why = "accessor " + std::to_string(accessor) + " does not exist", false;
        const tg::Accessor& a = g_.accessors[size_t(accessor)];
        const int have = tg::GetNumComponentsInType(uint32_t(a.type));
        // A count that differs from what the caller expects would shift the later elements in the
        // flat output. Inverse bind matrices ask for 16 here.
        if (have != comps) return why = "accessor " + std::to_string(accessor) + " has " + std::to_string(have) + " components, " + std::to_string(comps) + " expected", false;
        if (a.sparse.isSparse) return why = "accessor " + std::to_string(accessor) + " is sparse, which is not supported", false;
        out.assign(a.count * size_t(comps), 0.0f);
        if (a.bufferView < 0) return true;  // all zeros, as the format says
        if (size_t(a.bufferView) >= g_.bufferViews.size()) return why = "accessor " + std::to_string(accessor) + " names a missing buffer view", false;
        const tg::BufferView& v = g_.bufferViews[size_t(a.bufferView)];
        if (v.buffer < 0 || size_t(v.buffer) >= g_.buffers.size()) return why = "buffer view names a missing buffer", false;
        const std::vector<unsigned char>& data = g_.buffers[size_t(v.buffer)].data;
        const int csize = tg::GetComponentSizeInBytes(uint32_t(a.componentType));
        if (csize <= 0) return why = "accessor " + std::to_string(accessor) + " has an unknown component type", false;
        const size_t elem = size_t(csize) * size_t(comps);
        // A stride of 0 means the elements are packed. Interleaved vertices have a larger one, for
        // example 32 bytes from one 12-byte position to the next.
        const size_t stride = v.byteStride ? v.byteStride : elem;
        const size_t start = v.byteOffset + a.byteOffset;
        // The last element needs its own bytes but not a full stride: 4 positions of 12 bytes at
        // stride 32 end at 3 * 32 + 12 = 108, not 128. The end is tested against the buffer and
        // against the view. A count of 0 skips the test, since count - 1 would wrap.
        if (a.count && (start + stride * (a.count - 1) + elem > data.size() || start + stride * (a.count - 1) + elem > v.byteOffset + v.byteLength))
            return why = "accessor " + std::to_string(accessor) + " reaches past its buffer", false;
        for (size_t i = 0; i < a.count; ++i) {
            const unsigned char* p = data.data() + start + stride * i;
            for (int c = 0; c < comps; ++c) {
                const unsigned char* q = p + size_t(c) * size_t(csize);
                float f = 0;
                switch (a.componentType) {
                    // The wider types are copied with memcpy because nothing here ensures that q
                    // is aligned for them.
                    case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, q, 4); break;
                    // A normalised 255 becomes 1.0; without the flag it stays 255.0, which is how
                    // joint numbers come through unchanged.
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = float(*q) / (a.normalized ? 255.0f : 1.0f); break;
                    // Signed types have one more negative value than positive ones: -128 / 127 is
                    // about -1.008, so the result is clamped to -1. The short case below does the
                    // same.
                    case TINYGLTF_COMPONENT_TYPE_BYTE: f = a.normalized ? std::max(float(int8_t(*q)) / 127.0f, -1.0f) : float(int8_t(*q)); break;
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                        uint16_t u;
                        std::memcpy(&u, q, 2);
                        f = float(u) / (a.normalized ? 65535.0f : 1.0f);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_SHORT: {
                        int16_t s;
                        std::memcpy(&s, q, 2);
                        f = a.normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                        uint32_t u;
                        std::memcpy(&u, q, 4);
                        // Rounds above 2^24, so Indices copies 32-bit values from the buffer again
                        // instead of using these.
                        f = float(u);
                        break;
                    }
                    // Reached by types that have a known size but no conversion here, such as
                    // doubles.
                    default: return why = "accessor " + std::to_string(accessor) + " has an unusable component type", false;
                }
                out[i * size_t(comps) + size_t(c)] = f;
            }
        }
        return true;
    }

    bool Indices(int accessor, size_t vertexCount, std::vector<uint32_t>& out, std::string& why) const {
        std::vector<float> f;
        if (!Floats(accessor, 1, f, why)) return false;
        const tg::Accessor& a = g_.accessors[size_t(accessor)];
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) return why = "indices are floats", false;
        out.resize(f.size());
        // Exact for every index a mesh of the house's size has (floats hold integers to 2^24).
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            const tg::BufferView& v = g_.bufferViews[size_t(a.bufferView)];
            const unsigned char* base = g_.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset;
            const size_t stride = v.byteStride ? v.byteStride : 4;
            for (size_t i = 0; i < f.size(); ++i) std::memcpy(&out[i], base + stride * i, 4);
        } else {
            // Unsigned byte and short indices go up to 65535, which a float holds exactly.
            for (size_t i = 0; i < f.size(); ++i) out[i] = uint32_t(f[i]);
        }
        // The normal, tangent and bounds code looks up vertices by these values without testing
        // them again, so one bad index rejects the list.
        for (uint32_t i : out)
            if (i >= vertexCount) return why = "index " + std::to_string(i) + " past the " + std::to_string(vertexCount) + " vertices", false;
        return true;
    }

    const tg::Model& g_;
    Model& m_;
};

// Tangents from the uv layout, for normal maps on meshes exported without them.
void ComputeTangents(MeshData& m) {
    // Sums each triangle's tangent and bitangent at its corners, then makes the sum perpendicular
    // to the vertex normal. Normals must be final and extras must already hold one entry per
    // vertex.
    std::vector<Vec3> tan(m.vertices.size(), Vec3(0)), bit(m.vertices.size(), Vec3(0));
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
        const Vertex &a = m.vertices[i0], &b = m.vertices[i1], &c = m.vertices[i2];
        Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
        Vec2 d1 = b.uv - a.uv, d2 = c.uv - a.uv;
        float det = d1.x * d2.y - d2.x * d1.y;
        // det is twice the signed area of the triangle in uv space. Where the uvs collapse to a
        // line or a point there is no direction to derive, and 1 / det would blow up.
        if (std::fabs(det) < 1e-12f) continue;
        float r = 1.0f / det;
        // Solves e1 = d1.x * T + d1.y * B and e2 = d2.x * T + d2.y * B for T and B. With edges
        // along x and y and uv steps (1, 0) and (0, 1), det is 1, T is (1, 0, 0) and B is (0, 1,
        // 0).
        Vec3 tt = (e1 * d2.y - e2 * d1.y) * r, bb = (e2 * d1.x - e1 * d2.x) * r;
        for (uint32_t i : {i0, i1, i2}) tan[i] += tt, bit[i] += bb;
    }
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        Vec3 n = m.vertices[i].normal;
        // Takes out the part along the normal, which presumes a normal of unit length.
        Vec3 t = tan[i] - n * glm::dot(n, tan[i]);
        float len = glm::length(t);
        if (len < 1e-8f) {
            // With no usable tangent, one perpendicular to the normal will do. The x axis is
            // avoided when the normal lies close to it, as their cross product would come near
            // zero.
            t = std::fabs(n.x) < 0.9f ? glm::normalize(glm::cross(n, Vec3(1, 0, 0))) : glm::normalize(glm::cross(n, Vec3(0, 1, 0)));
        } else {
            t /= len;
        }
        // w tells on which side the bitangent lies: -1 where the uvs are laid out mirrored. A
        // vertex without a summed bitangent gives 0 and gets +1.
        float w = glm::dot(glm::cross(n, t), bit[i]) < 0 ? -1.0f : 1.0f;
        m.extras[i].tangent = Vec4(t, w);
    }
}

}  // namespace

// The stages build on each other: materials check the decoded images, meshes look up materials,
// nodes check mesh numbers, and skins name nodes. Collision boxes come last because they need the
// root and the finished node order. Problems limited to one image, primitive or channel become
// warnings; a broken hierarchy or skin fails the file.
std::optional<Model> ParseGlb(const unsigned char* bytes, size_t size, const std::string& file, std::string& error) {
    tg::TinyGLTF loader;
    loader.SetImageLoader(&DecodeGltfImage, nullptr);
    // Keeps the raw text of the extras, which ExtrasOf parses for the nodes.
    loader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tg::Model g;
    std::string err, warn;
    // The size is tested first so that memcmp has four bytes to read; 12 is the length of the
    // binary header. A .gltf file in JSON form is refused here too.
    if (size < 12 || std::memcmp(bytes, "glTF", 4) != 0) {
        error = file + ": not a binary glTF file (no 'glTF' header)";
        return std::nullopt;
    }
    if (!loader.LoadBinaryFromMemory(&g, &err, &warn, bytes, unsigned(size), "")) {
        while (!err.empty() && err.back() == '\n') err.pop_back();
        error = file + ": " + (err.empty() ? "cannot be read as glTF" : err);
        return std::nullopt;
    }

    Model m;
    m.path = file;
    Reader r(g, m);
    auto warnAt = [&](const std::string& where, const std::string& what) { m.warnings.push_back(file + ": " + where + ": " + what); };

    // Images.
    for (size_t i = 0; i < g.images.size(); ++i) {
        const tg::Image& gi = g.images[i];
        Image img;
        if (gi.width > 0 && gi.height > 0 && gi.image.size() == size_t(gi.width) * size_t(gi.height) * 4) {
            img.width = gi.width;
            img.height = gi.height;
            img.channels = 4;
            img.pixels = gi.image;
        } else {
            warnAt("image " + std::to_string(i), "not decoded; drawn white");
        }
        // An image that was not decoded still takes its place, empty, so the numbers the textures
        // use stay right.
        m.images.push_back(std::move(img));
    }
    // Goes from a texture number to an image number. -1 covers no texture, a bad reference and an
    // image left empty above, so materials treat them alike.
    auto imageOf = [&](int texture) -> int {
        if (texture < 0 || size_t(texture) >= g.textures.size()) return -1;
        int src = g.textures[size_t(texture)].source;
        if (src < 0 || size_t(src) >= m.images.size() || m.images[size_t(src)].pixels.empty()) return -1;
        return src;
    };

    // Materials.
    for (const tg::Material& gm : g.materials) {
        ModelMaterial mat;
        mat.name = gm.name;
        const auto& pbr = gm.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            mat.baseColor = Vec4(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]), float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3]));
        mat.baseColorImage = imageOf(pbr.baseColorTexture.index);
        mat.metallicRoughnessImage = imageOf(pbr.metallicRoughnessTexture.index);
        mat.normalImage = imageOf(gm.normalTexture.index);
        mat.normalScale = float(gm.normalTexture.scale);
        mat.metallic = float(pbr.metallicFactor);
        mat.roughness = float(pbr.roughnessFactor);
        if (gm.emissiveFactor.size() == 3) mat.emissive = Vec3(float(gm.emissiveFactor[0]), float(gm.emissiveFactor[1]), float(gm.emissiveFactor[2]));
        // Text other than MASK and BLEND falls back to opaque.
        mat.alpha = gm.alphaMode == "MASK" ? ModelMaterial::Alpha::Mask : gm.alphaMode == "BLEND" ? ModelMaterial::Alpha::Blend : ModelMaterial::Alpha::Opaque;
        mat.alphaCutoff = float(gm.alphaCutoff);
        mat.doubleSided = gm.doubleSided;
        for (int tc : {pbr.baseColorTexture.texCoord, gm.normalTexture.texCoord})
            if (tc > 0) warnAt("material '" + gm.name + "'", "textures read the first uv set only");
        m.materials.push_back(mat);
    }

    // Meshes.
    for (size_t mi = 0; mi < g.meshes.size(); ++mi) {
        const tg::Mesh& gmesh = g.meshes[mi];
        ModelMesh mesh;
        mesh.name = gmesh.name;
        for (size_t pi = 0; pi < gmesh.primitives.size(); ++pi) {
            const tg::Primitive& gp = gmesh.primitives[pi];
            const std::string where = "mesh '" + gmesh.name + "' primitive " + std::to_string(pi);
            // -1 means that no mode was set and counts as triangles, glTF's default.
            if (gp.mode != TINYGLTF_MODE_TRIANGLES && gp.mode != -1) {
                warnAt(where, "not made of triangles (mode " + std::to_string(gp.mode) + "); skipped");
                continue;
            }
            auto attr = [&](const char* name) {
                auto it = gp.attributes.find(name);
                return it == gp.attributes.end() ? -1 : it->second;
            };
            std::string why;
            std::vector<float> pos, nrm, uv, uv1, tan, joints, weights;
            if (attr("POSITION") < 0) {
                warnAt(where, "has no POSITION; skipped");
                continue;
            }
            if (!r.Floats(attr("POSITION"), 3, pos, why)) {
                warnAt(where, why + "; skipped");
                continue;
            }
            const size_t n = pos.size() / 3;
            // An absent attribute gives false silently, a malformed one gives false with a
            // warning. In both cases out ends up empty, and the code below relies on that when it
            // tests empty(). Counts are compared with n, since vertices are assembled by one
            // common index.
            auto optional = [&](const char* name, int comps, std::vector<float>& out) {
                if (attr(name) < 0) return false;
                if (!r.Floats(attr(name), comps, out, why) || out.size() != n * size_t(comps)) {
                    warnAt(where, std::string(name) + ": " + (why.empty() ? "count differs from POSITION" : why) + "; ignored");
                    out.clear();
                    return false;
                }
                return true;
            };
            optional("NORMAL", 3, nrm);
            optional("TEXCOORD_0", 2, uv);
            optional("TEXCOORD_1", 2, uv1);
            optional("TANGENT", 4, tan);
            // Skinning needs both arrays. When the joints are missing or bad, the weights are not
            // read at all.
            bool skinned = optional("JOINTS_0", 4, joints) && optional("WEIGHTS_0", 4, weights);
            if (attr("JOINTS_1") >= 0) warnAt(where, "more than four joints per vertex; only the first four are used");

            ModelPrimitive prim;
            // An unknown material becomes -1, plain white, rather than costing the primitive.
            prim.material = gp.material >= 0 && size_t(gp.material) < m.materials.size() ? gp.material : -1;
            prim.skinned = skinned;
            MeshData& md = prim.mesh;
            md.vertices.resize(n);
            for (size_t i = 0; i < n; ++i) {
                Vertex& v = md.vertices[i];
                v.position = Mirror(Vec3(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]));
                if (!nrm.empty()) v.normal = Mirror(Vec3(nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]));
                // glTF's v runs down the image; the house's v = 0 is the bottom row.
                if (!uv.empty()) v.uv = Vec2(uv[i * 2], 1.0f - uv[i * 2 + 1]);
            }
            if (gp.indices >= 0) {
                if (!r.Indices(gp.indices, n, md.indices, why)) {
                    warnAt(where, why + "; skipped");
                    // The primitive has not been added to the mesh yet, so leaving here drops it
                    // whole.
                    continue;
                }
            } else {
                // Without an index list each run of three vertices is one triangle.
                md.indices.resize(n);
                for (size_t i = 0; i < n; ++i) md.indices[i] = uint32_t(i);
            }
            // Drops a last incomplete triangle, 8 indices becoming 6, so that the loops below can
            // use t + 1 and t + 2 without a test.
            md.indices.resize(md.indices.size() / 3 * 3);
            // Mirroring turned every triangle over: swap two corners to turn it back.
            for (size_t t = 0; t < md.indices.size(); t += 3) std::swap(md.indices[t + 1], md.indices[t + 2]);
            // Computed after the winding swap so that the normals point outwards. The cross
            // products are summed unnormalised, which weights them by area, and vertices shared
            // between triangles come out smooth.
            if (nrm.empty()) {
                // Vertex starts with an upward normal, which would otherwise be added into the
                // sums.
                for (Vertex& v : md.vertices) v.normal = Vec3(0);
                for (size_t t = 0; t < md.indices.size(); t += 3) {
                    Vertex &a = md.vertices[md.indices[t]], &b = md.vertices[md.indices[t + 1]], &c = md.vertices[md.indices[t + 2]];
                    Vec3 fn = glm::cross(b.position - a.position, c.position - a.position);
                    a.normal += fn, b.normal += fn, c.normal += fn;
                }
                for (Vertex& v : md.vertices) v.normal = glm::length(v.normal) > 0 ? glm::normalize(v.normal) : Vec3(0, 1, 0);
            }
            const bool normalMapped = prim.material >= 0 && m.materials[size_t(prim.material)].normalImage >= 0;
            // extras stays empty unless something needs it; once used, it has one entry per
            // vertex.
            if (!tan.empty() || !uv1.empty() || skinned || normalMapped) {
                md.extras.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    VertexExtra& e = md.extras[i];
                    // A mirror turns the bitangent's side over as well.
                    if (!tan.empty()) e.tangent = Vec4(-tan[i * 4], tan[i * 4 + 1], tan[i * 4 + 2], -tan[i * 4 + 3]);
                    if (!uv1.empty()) e.uv1 = Vec2(uv1[i * 2], 1.0f - uv1[i * 2 + 1]);
                    if (skinned) {
                        e.joints = Vec4(joints[i * 4], joints[i * 4 + 1], joints[i * 4 + 2], joints[i * 4 + 3]);
                        Vec4 w(weights[i * 4], weights[i * 4 + 1], weights[i * 4 + 2], weights[i * 4 + 3]);
                        float sum = w.x + w.y + w.z + w.w;
                        // Scales the weights to sum to 1: (2, 1, 1, 0) becomes (0.5, 0.25, 0.25,
                        // 0). A vertex whose weights are all zero follows its first joint alone,
                        // as otherwise it would collapse to the origin.
                        e.weights = sum > 1e-6f ? w / sum : Vec4(1, 0, 0, 0);
                    }
                }
                // Must follow the resize of extras and the normals above, as it writes the one and
                // reads the other. Tangents from the file take precedence.
                if (tan.empty() && normalMapped) ComputeTangents(md);
            }
            md.ComputeBounds();
            // md refers to the mesh inside prim, so it must not be used after this move.
            mesh.primitives.push_back(std::move(prim));
        }
        // Added even when its primitives were all skipped, because nodes refer to meshes by
        // position.
        m.meshes.push_back(std::move(mesh));
    }

    // Nodes.
    m.nodes.resize(g.nodes.size());
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const tg::Node& gn = g.nodes[i];
        ModelNode& node = m.nodes[i];
        node.name = gn.name;
        // Bad mesh and skin numbers become -1, so later code needs to test only the sign.
        node.mesh = gn.mesh >= 0 && size_t(gn.mesh) < m.meshes.size() ? gn.mesh : -1;
        node.skin = gn.skin >= 0 && size_t(gn.skin) < g.skins.size() ? gn.skin : -1;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        node.collision = gn.name.rfind("COL_", 0) == 0;
        node.extras = ExtrasOf(gn.extras_json_string);
        if (gn.matrix.size() == 16) {
            Mat4 mat;
            // The 16 numbers are stored by column, as glm's are: number 12 is column 3, row 0, the
            // x of the translation.
            for (int c = 0; c < 4; ++c)
                for (int rr = 0; rr < 4; ++rr) mat[c][rr] = float(gn.matrix[size_t(c * 4 + rr)]);
            mat = Mirror(mat);
            // Splits the matrix into the separate parts that a pose keeps and animation channels
            // write: the column lengths are the scale, the columns divided by them the rotation,
            // and the fourth column the translation.
            Vec3 scale(glm::length(Vec3(mat[0])), glm::length(Vec3(mat[1])), glm::length(Vec3(mat[2])));
            glm::mat3 rot(Vec3(mat[0]) / scale.x, Vec3(mat[1]) / scale.y, Vec3(mat[2]) / scale.z);
            node.rest = {Vec3(mat[3]), glm::normalize(glm::quat_cast(rot)), scale};
        } else {
            if (gn.translation.size() == 3) node.rest.translation = Mirror(Vec3(float(gn.translation[0]), float(gn.translation[1]), float(gn.translation[2])));
            // glTF stores quaternions as x, y, z, w, while the constructor takes w first. Scale,
            // below, has no direction and needs no mirroring.
            if (gn.rotation.size() == 4)
                node.rest.rotation = glm::normalize(Mirror(Quat(float(gn.rotation[3]), float(gn.rotation[0]), float(gn.rotation[1]), float(gn.rotation[2]))));
            if (gn.scale.size() == 3) node.rest.scale = Vec3(float(gn.scale[0]), float(gn.scale[1]), float(gn.scale[2]));
        }
        for (int c : gn.children) {
            if (c < 0 || size_t(c) >= g.nodes.size() || c == int(i)) {
                warnAt("node '" + gn.name + "'", "child " + std::to_string(c) + " does not exist; ignored");
                continue;
            }
            node.children.push_back(c);
        }
    }
    for (size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children) {
            // A child listed twice by the same node also ends here, since its parent is already
            // set the second time.
            if (m.nodes[size_t(c)].parent >= 0) {
                error = file + ": node '" + m.nodes[size_t(c)].name + "' has two parents";
                return std::nullopt;
            }
            m.nodes[size_t(c)].parent = int(i);
        }
    // A cycle would leave nodes that never reach a parentless node.
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        // Climbs from each node towards a root. In a tree of 3 nodes at most 3 steps lead past the
        // root to -1, so still being on a node after more steps than there are nodes means a loop.
        int p = int(i);
        size_t steps = 0;
        while (p >= 0 && steps <= m.nodes.size()) p = m.nodes[size_t(p)].parent, ++steps;
        if (p >= 0) {
            error = file + ": node '" + m.nodes[i].name + "' is its own ancestor";
            return std::nullopt;
        }
    }

    for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].parent < 0) {
            // Walks each tree depth first with its own stack, so a deep hierarchy does not use up
            // the call stack. A node is listed before its children are even pushed, which gives
            // the order the promised parents-first property.
            std::vector<int> stack{int(i)};
            while (!stack.empty()) {
                int n = stack.back();
                stack.pop_back();
                m.order.push_back(n);
                // Pushed in reverse so that they pop in file order: children 4 and 7 go on as 7, 4
                // and come off as 4, 7.
                for (auto it = m.nodes[size_t(n)].children.rbegin(); it != m.nodes[size_t(n)].children.rend(); ++it) stack.push_back(*it);
            }
        }

    // The scene and its root.
    int scene = g.defaultScene >= 0 && size_t(g.defaultScene) < g.scenes.size() ? g.defaultScene : (g.scenes.empty() ? -1 : 0);
    // Entries that have a parent are left out, so that sceneRoots holds real tops of trees.
    // Without a scene, every parentless node counts.
    if (scene >= 0) {
        for (int n : g.scenes[size_t(scene)].nodes)
            if (n >= 0 && size_t(n) < m.nodes.size() && m.nodes[size_t(n)].parent < 0) m.sceneRoots.push_back(n);
    } else {
        for (size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].parent < 0) m.sceneRoots.push_back(int(i));
    }
    // A single top node is the root whatever its extras say. Among several, the first one with
    // "gh_kind" is taken; if none has it, root stays -1 and model space is the scene's own frame.
    if (m.sceneRoots.size() == 1) m.root = m.sceneRoots[0];
    for (int n : m.sceneRoots)
        if (m.root < 0 && m.nodes[size_t(n)].extras.is_object() && m.nodes[size_t(n)].extras.contains("gh_kind")) m.root = n;
    if (m.root >= 0) m.extras = m.nodes[size_t(m.root)].extras;

    // Skins.
    for (size_t si = 0; si < g.skins.size(); ++si) {
        const tg::Skin& gs = g.skins[si];
        ModelSkin skin;
        skin.name = gs.name;
        for (int j : gs.joints) {
            // Fatal rather than skipped: vertices name joints by position in this list, so leaving
            // one out would shift the ones after it.
            if (j < 0 || size_t(j) >= m.nodes.size()) {
                error = file + ": skin '" + gs.name + "' names joint node " + std::to_string(j) + ", which does not exist";
                return std::nullopt;
            }
            skin.joints.push_back(j);
        }
        // Identity matrices stand when the file gives none, as glTF prescribes.
        skin.inverseBind.assign(skin.joints.size(), Mat4(1));
        if (gs.inverseBindMatrices >= 0) {
            std::vector<float> f;
            std::string why;
            if (!r.Floats(gs.inverseBindMatrices, 16, f, why) || f.size() != skin.joints.size() * 16) {
                error = file + ": skin '" + gs.name + "': inverse bind matrices: " + (why.empty() ? "count differs from the joints" : why);
                return std::nullopt;
            }
            for (size_t j = 0; j < skin.joints.size(); ++j) {
                Mat4 mat;
                // Both sides store matrices by column, so the 16 floats can be copied as they lie.
                std::memcpy(&mat[0][0], &f[j * 16], 16 * sizeof(float));
                // Mirrored like the nodes, so that a joint's matrix times its inverse bind matrix
                // is the mirrored form of the file's product.
                skin.inverseBind[j] = Mirror(mat);
            }
        }
        m.skins.push_back(std::move(skin));
    }
    // Joints index the palette; an index past the skin would read garbage on the GPU.
    for (const ModelNode& node : m.nodes) {
        // This check waits until now because the joint count comes from the skin, and only a node
        // connects a mesh with a skin.
        if (node.mesh < 0) continue;
        for (ModelPrimitive& p : m.meshes[size_t(node.mesh)].primitives) {
            if (!p.skinned) continue;
            if (node.skin < 0) {
                warnAt("node '" + node.name + "'", "mesh has joints but the node has no skin; drawn unskinned");
                p.skinned = false;
                continue;
            }
            // A float, because the joint numbers are kept as floats. With 20 joints 0 to 19 are
            // valid; a 20 is sent to joint 0 with weight 0, so it has no influence.
            const float count = float(m.skins[size_t(node.skin)].joints.size());
            for (VertexExtra& e : p.mesh.extras)
                for (int k = 0; k < 4; ++k)
                    if (e.joints[k] >= count) e.joints[k] = 0, e.weights[k] = 0;
        }
    }

    // Animations.
    for (const tg::Animation& ga : g.animations) {
        AnimationClip clip;
        clip.name = ga.name;
        for (const tg::AnimationChannel& gc : ga.channels) {
            const std::string where = "animation '" + ga.name + "'";
            if (gc.target_node < 0 || size_t(gc.target_node) >= m.nodes.size()) {
                warnAt(where, "channel without a target node; skipped");
                continue;
            }
            AnimationChannel ch;
            ch.node = gc.target_node;
            const std::string& path = gc.target_path;
            if (path == "translation") ch.path = AnimationChannel::Path::Translation;
            else if (path == "rotation") ch.path = AnimationChannel::Path::Rotation;
            else if (path == "scale") ch.path = AnimationChannel::Path::Scale;
            else continue;  // morph weights: the house has no morph targets
            if (gc.sampler < 0 || size_t(gc.sampler) >= ga.samplers.size()) {
                warnAt(where, "channel names a missing sampler; skipped");
                continue;
            }
            const tg::AnimationSampler& gsamp = ga.samplers[size_t(gc.sampler)];
            // A missing or unknown interpolation name is read as linear.
            ch.interpolation = gsamp.interpolation == "STEP" ? AnimationChannel::Interpolation::Step
                               : gsamp.interpolation == "CUBICSPLINE" ? AnimationChannel::Interpolation::CubicSpline
                                                                      : AnimationChannel::Interpolation::Linear;
            std::string why;
            std::vector<float> values;
            const int comps = ch.path == AnimationChannel::Path::Rotation ? 4 : 3;
            if (!r.Floats(gsamp.input, 1, ch.times, why) || !r.Floats(gsamp.output, comps, values, why)) {
                warnAt(where + " node '" + m.nodes[size_t(ch.node)].name + "'", why + "; skipped");
                continue;
            }
            // Cubic splines store three entries per key. 5 rotation keys therefore need 5 * 3 * 4
            // = 60 floats, against 20 for the other modes.
            const size_t perKey = ch.interpolation == AnimationChannel::Interpolation::CubicSpline ? 3 : 1;
            if (ch.times.empty() || values.size() != ch.times.size() * perKey * size_t(comps)) {
                warnAt(where + " node '" + m.nodes[size_t(ch.node)].name + "'", "key times and values do not match; skipped");
                continue;
            }
            // Equal neighbouring times pass; only a step backwards rejects the channel.
            if (!std::is_sorted(ch.times.begin(), ch.times.end())) {
                warnAt(where + " node '" + m.nodes[size_t(ch.node)].name + "'", "key times go backwards; skipped");
                continue;
            }
            const size_t count = values.size() / size_t(comps);
            ch.values.resize(count);
            for (size_t k = 0; k < count; ++k) {
                const float* v = &values[k * size_t(comps)];
                // Values arrive as x, y, z, w and get the same sign changes as Mirror(Quat).
                // Because these are only sign changes, they hold for the tangents of a cubic
                // spline as well as for its values.
                if (ch.path == AnimationChannel::Path::Rotation) ch.values[k] = Vec4(v[0], -v[1], -v[2], v[3]);  // mirrored quaternion
                else if (ch.path == AnimationChannel::Path::Translation) ch.values[k] = Vec4(-v[0], v[1], v[2], 0);
                else ch.values[k] = Vec4(v[0], v[1], v[2], 0);
            }
            clip.duration = std::max(clip.duration, ch.times.back());
            clip.channels.push_back(std::move(ch));
        }
        // A clip whose channels were all skipped is still listed under its name, with a duration
        // of 0.
        m.clips.push_back(std::move(clip));
    }

    // Collision boxes, relative to the root.
    std::vector<Mat4> rest;
    // Needs root and order, both set above; the result is in model space, with the root's own
    // transform taken out.
    m.NodeMatrices(m.RestPose(), rest);
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& node = m.nodes[i];
        if (!node.collision) continue;
        if (node.mesh >= 0) warnAt("node '" + node.name + "'", "a collision box carries a mesh; the mesh is not drawn");
        const Mat4& mat = rest[i];
        CollisionBox box;
        box.name = node.name;
        box.centre = Vec3(mat[3]);
        // The lengths of the columns hold the scale of the node together with that of its
        // ancestors below the root. A column length of 2 means the box reaches 2 either way from
        // its centre and is 4 long.
        Vec3 half(glm::length(Vec3(mat[0])), glm::length(Vec3(mat[1])), glm::length(Vec3(mat[2])));
        box.halfExtents = half;
        // The lower limit avoids a division by zero for a box with no thickness along an axis;
        // halfExtents keeps the exact value.
        glm::mat3 rot(Vec3(mat[0]) / std::max(half.x, 1e-9f), Vec3(mat[1]) / std::max(half.y, 1e-9f), Vec3(mat[2]) / std::max(half.z, 1e-9f));
        box.rotation = glm::normalize(glm::quat_cast(rot));
        m.collisionBoxes.push_back(box);
    }
    return m;
}

}  // namespace gh::render
