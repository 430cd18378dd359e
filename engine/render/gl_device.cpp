/*
 * Draws scene meshes, a depth-only pass, overlay quads and the final look through OpenGL, from
 * shader text shared between variants that differ by their #defines. After Init, a camera is
 * begun, instances are uploaded, and each draw picks its program from the material, the instance's
 * traits and the camera. Scene programs are built when first needed, cached by variant, and take
 * the camera's uniforms at their first use after BeginCamera. The device mirrors some GL state
 * (vertex array, program, culling, colour mask) to skip calls, so whatever changes that state must
 * update the mirror. The look is applied either in the scene shaders or by FinishSceneTarget,
 * which draws an offscreen target over the window.
 */
#include "engine/render/gl_device.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "engine/render/gl_api.h"

namespace gh::render {
namespace {

// Both targets share these bodies; only the first lines differ.
const char* kDesktopHeader = "#version 330 core\n";
// GLSL ES gives fragment shaders no default precision for floats, so without these lines the
// shared bodies would not compile there.
const char* kEsHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

// One shading source for every scene surface, compiled per kind of draw so that each pixel pays
// only for what its surface uses (a software rasteriser runs both sides of a branch that differs
// between pixels, so a texture fetched on one side is fetched everywhere). The switches:
// SKINNED blends up to four joint matrices per vertex; WORLD_SPACE draws merged scenery whose
// vertices are already in the house's space; LIT_BY_MAP reads the light map through the second
// uv set, LIT_BY_PROBE the instance's probe light, neither the scene's ambient; LAMPS adds the
// per-pixel lamps; BASE_MAP, NORMAL_MAP and SURFACE_MAP fetch the material's textures; CUTOUT
// discards below the alpha cut-off; FOG_EXP adds the exponential fog to the linear one. The parts
// of a model merged into one mesh keep their own roughness and metalness per vertex, where
// skinned vertices keep their weights: (2, roughness, metalness, 0), a mark no weight reaches;
// anything else (or no extras) takes the material's. What is the same for a whole instance
// (colour, emissive, probe light, flicker slot) is passed flat: nothing to interpolate.
const char* kSceneVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
#ifndef WORLD_SPACE
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
#endif
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aEmissive;
layout(location = 9) in vec4 aUVParams;
layout(location = 10) in vec4 aTangent;
layout(location = 11) in vec2 aUV1;
layout(location = 14) in vec4 aLight0;
layout(location = 15) in vec4 aLight1;
#ifdef SKINNED
layout(location = 12) in vec4 aJoints;
layout(location = 13) in vec4 aWeights;
// Three rows of each joint's 3x4 matrix.
uniform vec4 uJoints[192];
// One row of the joints' matrices blended by the weights: rows are summed before any matrix is
// made, a third of the work of summing whole matrices.
vec4 BlendedRow(ivec4 j, int row) {
    return uJoints[j.x + row] * aWeights.x + uJoints[j.y + row] * aWeights.y + uJoints[j.z + row] * aWeights.z +
           uJoints[j.w + row] * aWeights.w;
}
#else
layout(location = 13) in vec4 aSurface;
#endif
uniform mat4 uViewProjection;
uniform vec4 uMaterial;
uniform vec4 uFogPlane;  // the camera's forward and its offset: a point's depth in front of the eye
// What the pixels need of the camera's and the material's uniforms goes to them flat: the
// software rasteriser reads a uniform in a pixel shader lane by lane, every 8 pixels, while a
// flat input is one load per triangle.
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFog;
uniform vec4 uFogRay;
uniform float uOutputScale;
uniform float uLightmapRange;
flat out vec4 vSurface;  // roughness, metalness, alpha cut-off, normal scale
flat out vec4 vScene;    // the scene's ambient light and the output scale
#ifdef LAMPS
out vec3 vWorld;
#endif
#ifdef FOG
out float vDepth;
flat out vec4 vFogRay;
flat out vec4 vFogColor;  // and the exponential fog's density squared in base 2
flat out vec2 vFogRamp;   // the linear fog's start and 1 over its depth (start scaled by it)
#endif
out vec3 vNormal;
out vec4 vTangent;
out vec2 vUV;
out vec2 vUV1;
flat out vec4 vColor;
flat out vec3 vEmissive;
flat out vec4 vLight0;
flat out vec4 vLight1;
#ifdef FLAT_LAMPS
// Up to two point lamps go to the pixels flat (see the fragment shader); one not there has no
// reach, so it lights nothing.
uniform int uLightCount;
uniform vec4 uLightPosition[8];
uniform vec4 uLightColor[8];
uniform vec3 uCameraPosition;
flat out vec4 vLampAt[2];
flat out vec4 vLampColour[2];
flat out vec3 vEye;
#endif
#ifdef LIT_BY_MAP
// The flickering lamp's colour and brightness now, looked up once per vertex, not per pixel,
// and the light map's range.
uniform vec4 uFlicker[8];
flat out vec4 vFlicker;
#endif
invariant gl_Position;
void main() {
#ifdef MOOD
    PassMood();
#endif
#ifdef FLAT_LAMPS
    for (int i = 0; i < 2; ++i) {
        vLampAt[i] = uLightPosition[i];
        vLampColour[i] = i < uLightCount ? uLightColor[i] : vec4(0.0);
    }
    vEye = uCameraPosition;
#endif
#ifdef WORLD_SPACE
    vec4 world = vec4(aPosition, 1.0);
    vec3 n = normalize(aNormal);
    vTangent = aTangent;
#else
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
#ifdef SKINNED
    ivec4 joint = ivec4(aJoints + 0.5) * 3;
    mat4 skin = transpose(mat4(BlendedRow(joint, 0), BlendedRow(joint, 1), BlendedRow(joint, 2), vec4(0.0, 0.0, 0.0, 1.0)));
    model = model * skin;
#endif
    vec4 world = model * vec4(aPosition, 1.0);
    // The inverse transpose up to its scale (the cofactors), which the normalize removes; a
    // mirroring matrix turns them round.
    mat3 m = mat3(model);
    mat3 cofactors = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float mirrored = dot(m[0], cofactors[0]) < 0.0 ? -1.0 : 1.0;
    vec3 n = normalize(cofactors * aNormal) * mirrored;
    vTangent = vec4(m * aTangent.xyz, aTangent.w);
#endif
    vec2 uv = aUV;
    if (aUVParams.z > 0.5) {
        // Project on the face's main axis so scaled walls and floors tile evenly.
        vec3 a = abs(n);
        uv = (a.y >= a.x && a.y >= a.z) ? world.xz : ((a.x >= a.z) ? world.zy : world.xy);
    }
#ifdef LAMPS
    vWorld = world.xyz;
#endif
#ifdef FOG
    // Affine in the house's space, so it interpolates exactly.
    vDepth = dot(uFogPlane.xyz, world.xyz) + uFogPlane.w;
    vFogRay = uFogRay;
    vFogColor = vec4(uFogColor, uFog.x);
    vFogRamp = uFog.yz;
#endif
    vNormal = n;
    vUV = uv * aUVParams.xy;
#ifdef LIT_BY_MAP
    vUV1 = aUV1 + aLight1.xy;  // a piece of furniture: its rectangle's corner in the map (boxes: none)
    vFlicker = vec4(aLight1.z > -0.5 ? uFlicker[int(clamp(aLight1.z + 0.5, 0.0, 7.0))].rgb : vec3(0.0), uLightmapRange);
#else
    vUV1 = aUV1;
#endif
    vColor = aColor;
    vEmissive = aEmissive.rgb;
#ifdef SKINNED
    // A figure's merged parts carry their own surface in the second uv set (uvParams.w 1).
    vSurface = vec4(aUVParams.w > 0.5 ? aUV1 : uMaterial.zw, uMaterial.xy);
#else
    vSurface = vec4(aSurface.x > 1.5 ? aSurface.yz : uMaterial.zw, uMaterial.xy);
#endif
    vScene = vec4(uAmbient, uOutputScale);
    vLight0 = aLight0;
    vLight1 = aLight1;
    gl_Position = uViewProjection * world;
}
)";

// The depth of merged scenery alone, laid down before anything is shaded: the same position
// sum as the scene shader's (both invariant), so the shaded pass meets exactly these depths.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
invariant gl_Position;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// DrawDepth masks colour writes, so this value reaches no pixel; only the depth of the triangle
// counts.
const char* kDepthFragment = R"(
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(0.0);
}
)";

// The house's look over a finished linear colour, shared by the scene shaders (which end with
// it when the scene is drawn straight into the window) and the pass over a scaled-down target.
// A filmic curve rolls highlights off instead of clipping them and lifts the deep shadows a little
// so the way stays readable; the vignette then pulls the corners into the dark, and a fine grain,
// a new pattern each frame, keeps flat dark walls from banding. Everything is a function of the
// window pixel, so surfaces drawn over each other get the same vignette and grain. What is the
// same for every pixel (the curve's constant, the vignette's scale, the grain's offset) comes
// worked out.
const char* kMoodFunctions = R"(
flat in vec4 vMood;      // 1.9 / the colour's scale, then this frame's grain pattern (yz)
flat in vec4 vVignette;  // window pixel to screen heights from the middle: scale xy, offset zw
float Hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec3 Mood(vec3 linear) {
    // 1 - e^(-kx) (slope k at black, about 0.85 at white, flattening towards twice white) as a
    // rational function, within 2 levels of 8 bits of it in display space and cheaper than the
    // exponential on a software rasteriser.
    vec3 t = vMood.x * max(linear, vec3(0.0));
    vec3 colour = sqrt(min(t * (1.0 + 0.445 * t) / (1.0 + t * (0.82 + 0.445 * t)), vec3(1.0)));
    float r = length(gl_FragCoord.xy * vVignette.xy + vVignette.zw);
    colour *= 1.0 - 0.35 * smoothstep(0.45, 1.0, r);
    // Grain in display space, strongest in the middle tones where it reads as film, not noise.
    float g = Hash(gl_FragCoord.xy + vMood.yz) - 0.5;
    float lum = dot(colour, vec3(0.299, 0.587, 0.114));
    colour += g * (0.02 + 0.04 * lum * (1.0 - lum));
    return clamp(colour, 0.0, 1.0);
}
)";

// The vertex side of the look: its uniforms, passed on flat (PassMood in main).
const char* kMoodVertexFunctions = R"(
uniform float uToneK;
uniform vec4 uVignette;
uniform vec2 uGrainShift;
flat out vec4 vMood;
flat out vec4 vVignette;
void PassMood() {
    vMood = vec4(uToneK, uGrainShift, 0.0);
    vVignette = uVignette;
}
)";

// A lamp's kind sits in its position's w: under 0.5 a point, around 1 a cone, around 2 a
// direction, with 4 added when the light map already holds it. A lamp fades to nothing at its
// range: at distance 5 of range 10 the window is 1 - 25/100 = 0.75 and the strength 0.5625 / 8.5,
// about 0.066. A range of 0 fails the reach test at once, before the division by r2. A cone with
// outer cosine 0.8 is at full strength from 0.86 on. The light map stores square roots, hence the
// squaring.
const char* kSceneFragment = R"(
#ifdef LAMPS
in vec3 vWorld;
#endif
#ifdef FOG
in float vDepth;
flat in vec4 vFogRay;
flat in vec4 vFogColor;
flat in vec2 vFogRamp;
#endif
in vec3 vNormal;
in vec4 vTangent;
in vec2 vUV;
in vec2 vUV1;
flat in vec4 vColor;
flat in vec3 vEmissive;
flat in vec4 vSurface;  // roughness, metalness, alpha cut-off (0 for none), normal scale
flat in vec4 vScene;    // the scene's ambient light, the output scale
flat in vec4 vLight0;
flat in vec4 vLight1;
uniform sampler2D uTexture;
uniform sampler2D uNormalMap;
uniform sampler2D uMetallicRoughness;
// The lamps stay uniforms (looped over by index); so does the eye they shine towards, which
// keeps the inputs of the fullest variant within OpenGL ES's 15 rows. FLAT_LAMPS (desktop GL
// only, which takes more inputs: two point lamps at most) has them and the eye flat instead.
#ifdef FLAT_LAMPS
flat in vec4 vLampAt[2];
flat in vec4 vLampColour[2];
flat in vec3 vEye;
#define EYE vEye
#define LAMP_COUNT 2
#define LAMP_AT(i) vLampAt[i]
#define LAMP_COLOUR(i) vLampColour[i]
#else
uniform vec3 uCameraPosition;
#define EYE uCameraPosition
uniform int uLightCount;
uniform vec4 uLightPosition[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightDirection[8];
#define LAMP_COUNT uLightCount
#define LAMP_AT(i) uLightPosition[i]
#define LAMP_COLOUR(i) uLightColor[i]
#endif
uniform sampler2D uLightmap;
#ifdef LIT_BY_MAP
flat in vec4 vFlicker;  // the flickering lamp's light now, and the light map's range
#endif
layout(location = 0) out vec4 fragColor;
vec3 ToLinear(vec3 c) { return c * c; }
void main() {
#ifdef BASE_MAP
    vec4 tex = texture(uTexture, vUV);
#else
    vec4 tex = vec4(1.0);
#endif
    float alpha = tex.a * vColor.a;
#ifdef CUTOUT
    if (alpha < vSurface.z) discard;
#endif
    vec3 albedo = ToLinear(tex.rgb) * ToLinear(vColor.rgb);
#if defined(LAMPS) || defined(LIT_BY_PROBE)
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
#ifdef NORMAL_MAP
    vec3 t = vTangent.xyz - n * dot(n, vTangent.xyz);
    if (dot(t, t) > 1e-12) {
        t = normalize(t);
        vec3 b = cross(n, t) * vTangent.w;
        vec3 m = texture(uNormalMap, vUV).xyz * 2.0 - 1.0;
        m.xy *= vSurface.w;
        n = normalize(t * m.x + b * m.y + n * m.z);
    }
#endif
#endif
#ifdef SURFACE_MAP
    vec4 mr = texture(uMetallicRoughness, vUV);
    float rough = clamp(vSurface.x * mr.g, 0.0, 1.0);
    float metal = clamp(vSurface.y * mr.b, 0.0, 1.0);
#else
    float rough = clamp(vSurface.x, 0.0, 1.0);
    float metal = clamp(vSurface.y, 0.0, 1.0);
#endif
    // Metals reflect in their own colour and hardly scatter.
    float kd = 1.0 - 0.8 * metal;
    // Where the light comes from: the light map with its flickering lamp's share, the probes
    // (moving things in a baked house) or the scene's ambient and every lamp (no bake).
#if defined(LIT_BY_MAP)
    vec4 lm = texture(uLightmap, vUV1);
    vec3 light = (lm.rgb * lm.rgb + vFlicker.rgb * (lm.a * lm.a)) * (vFlicker.w * (kd + 0.3 * metal));
#elif defined(LIT_BY_PROBE)
    vec3 lean = vec3(vLight0.w, vLight1.x, vLight1.y);
    vec3 light = vLight0.rgb * max(1.0 + dot(lean, n), 0.0) * (kd + 0.3 * metal);
#else
    vec3 light = vScene.rgb * (kd + 0.3 * metal);
#endif
#ifdef LAMPS
    float gloss = 1.0 - rough;
    vec3 specTint = mix(vec3(1.0), albedo * 2.0, metal);
    vec3 toEye = normalize(EYE - vWorld);
    vec3 shine = vec3(0.0);
    for (int i = 0; i < LAMP_COUNT; ++i) {
        vec3 l;
        float att = 1.0;
        float kind = LAMP_AT(i).w;
        // 4 and up: a flickering lamp whose light the light map already holds.
        if (kind > 3.5) {
#ifdef LIT_BY_MAP
            continue;
#else
            kind -= 4.0;
#endif
        }
#ifndef FLAT_LAMPS
        if (kind > 1.5) {
            l = -uLightDirection[i].xyz;
        } else
#endif
        {
            vec3 d = LAMP_AT(i).xyz - vWorld;
            float d2 = dot(d, d);
            float r2 = LAMP_COLOUR(i).w * LAMP_COLOUR(i).w;
            if (d2 >= r2) continue;  // out of reach: skip the rest of the work
            l = d * inversesqrt(max(d2, 0.00000001));
            float window = 1.0 - d2 / r2;
            att = window * window / (1.0 + 0.3 * d2);
#ifndef FLAT_LAMPS
            if (kind > 0.5) {
                float outer = uLightDirection[i].w;
                float c = dot(-l, uLightDirection[i].xyz);
                att *= smoothstep(outer, mix(outer, 1.0, 0.3), c);
            }
#endif
        }
        float diffuse = max(dot(n, l), 0.0);
        // (n.h)^16 by squaring, cheaper than pow on software rasterisers; glossy surfaces
        // sharpen it to (n.h)^64 and brighten it.
        float s = max(dot(n, normalize(l + toEye)), 0.0);
        s *= s;
        s *= s;
        s *= s;
        s *= s;
        float s64 = s * s;
        s64 *= s64;
        float spec = mix(0.2 * s, 1.5 * s64, gloss);
        vec3 lc = LAMP_COLOUR(i).rgb * (att * diffuse);
        light += lc * kd;
        shine += lc * spec;
    }
    vec3 colour = albedo * light + shine * mix(albedo, specTint, max(gloss, metal)) + ToLinear(vEmissive);
#else
    vec3 colour = albedo * light + ToLinear(vEmissive);
#endif
#ifdef FOG
    // The distance from the eye: the depth times the length of this pixel's ray per unit of depth.
    vec2 slope = gl_FragCoord.xy * vFogRay.xy + vFogRay.zw;
    float dist2 = vDepth * vDepth * (1.0 + dot(slope, slope));
    float fog = 0.0;
#ifdef FOG_EXP
    fog = 1.0 - exp2(-vFogColor.w * dist2);
#endif
#ifdef FOG_LINEAR
    fog = max(fog, clamp(sqrt(dist2) * vFogRamp.y - vFogRamp.x, 0.0, 1.0));
#endif
    colour = mix(colour, vFogColor.rgb, fog);
#endif
#ifdef MOOD
    fragColor = vec4(Mood(colour), alpha);
#else
    fragColor = vec4(sqrt(max(colour * vScene.w, vec3(0.0))), alpha);
#endif
}
)";

// Positions are in pixels from the top left with y downwards, while clip space has y upwards, so y
// is turned round. On an 800 x 600 screen the point (400, 150) lands at (0, 0.5).
const char* kOverlayVertex = R"(
layout(location = 0) in vec4 aPositionUV;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aMode;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out float vMode;
void main() {
    vUV = aPositionUV.zw;
    vColor = aColor;
    vMode = aMode;
    gl_Position = vec4(aPositionUV.x / uScreen.x * 2.0 - 1.0, 1.0 - aPositionUV.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Mode 0 is plain colour, 1 colour times texture, 2 colour with the texture's red channel as its
// coverage, which suits one-channel textures. The limits lie halfway between the whole numbers so
// that interpolation error can't change the mode. The fetch stands before the branches because a
// texture's implicit derivatives are undefined inside a branch that differs between pixels.
const char* kOverlayFragment = R"(
in vec2 vUV;
in vec4 vColor;
in float vMode;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 tex = texture(uTexture, vUV);
    if (vMode < 0.5) fragColor = vColor;
    else if (vMode < 1.5) fragColor = vColor * tex;
    else fragColor = vec4(vColor.rgb, vColor.a * tex.r);
}
)";

// A batch of flat quads alone (panels, bars, backdrops) reads no texture.
const char* kOverlayFlatFragment = R"(
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

// The mood pass over the whole window: one triangle that covers it, no vertex data.
const char* kMoodVertex = R"(
out vec2 vUV;
void main() {
    PassMood();
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The scene target arrives gamma-2 encoded with its linear values times the input scale (headroom
// above white) and gets the look here; at full scale each pixel reads its own texel straight,
// without filtering (EXACT).
const char* kMoodFragment = R"(
in vec2 vUV;
uniform sampler2D uScene;
layout(location = 0) out vec4 fragColor;
void main() {
#ifdef EXACT
    vec3 stored = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0).rgb;
#else
    vec3 stored = texture(uScene, vUV).rgb;
#endif
    fragColor = vec4(Mood(stored * stored), 1.0);
}
)";

// What a camera's clear colour leaves where nothing was drawn, given the look like the surfaces:
// one triangle over the viewport on the far plane, so the depth test lets it only into the pixels
// still at the cleared depth.
const char* kBackdropVertex = R"(
uniform vec4 uBackdrop;  // linear colour, alpha
flat out vec4 vBackdrop;
void main() {
    PassMood();
    vBackdrop = uBackdrop;
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// The colour passes through the same Mood function as the surfaces, so the vignette and grain run
// on across their edges. Alpha is left as given.
const char* kBackdropFragment = R"(
flat in vec4 vBackdrop;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(Mood(vBackdrop.rgb), vBackdrop.a);
}
)";

// The look's values for a window of w x h and this frame, for a colour scaled by inputScale.
struct MoodValues {
    // Multiplies the linear colour before the curve and cancels the scale it was stored with.
    float toneK = 0;
    // Scale in xy and offset in zw, applied to gl_FragCoord.
    float vignette[4] = {0, 0, 0, 0};
    // Whole-pixel shift of the noise pattern.
    float grainShift[2] = {0, 0};
};
// Works out once per call what would otherwise be computed for every pixel. Sizes below 1 count as
// 1, so a window not yet sized gives finite values.
MoodValues MoodFor(int w, int h, float inputScale, uint32_t frame) {
    MoodValues v;
    // A scene stored at scale 0.5 gets 3.8 instead of 1.9, so a white stored as 0.5 still enters
    // the curve as 1.9. The lower limit keeps a zero scale from dividing by zero.
    v.toneK = 1.9f / std::max(inputScale, 1e-6f);
    // The corners' distance in screen heights: (pixel / size - 0.5) * (aspect, 1).
    const float aspect = float(std::max(w, 1)) / float(std::max(h, 1));
    // At 1600 x 900 this is 1.778 / 1600 = 1/900, the same step as in y, so the vignette is round.
    // The far corner comes to (0.889, 0.5), a distance of 1.02, which is past the smoothstep's end
    // and gets the full 35% darkening.
    v.vignette[0] = aspect / float(std::max(w, 1));
    v.vignette[1] = 1.0f / float(std::max(h, 1));
    // The offsets move the origin to the middle of the window: pixel (800, 450) of 1600 x 900
    // gives (0, 0).
    v.vignette[2] = -0.5f * aspect;
    v.vignette[3] = -0.5f;
    // Keeps the products below small enough to be exact in a float: at most 4095 * 91 = 372645.
    const float f = float(frame % 4096u);
    // Frame 30 gives 1110 mod 1024 = 86 here and 2730 mod 1024 = 682 below. Both factors are odd,
    // so the pair of shifts repeats only after 1024 frames; 4096 is a multiple of that, so the
    // wrap of f makes no jump.
    v.grainShift[0] = std::fmod(f * 37.0f, 1024.0f);
    v.grainShift[1] = std::fmod(f * 91.0f, 1024.0f);
    return v;
}

// Writes to the program in use, so the caller must have bound the one these locations came from. A
// location of -1 is ignored by GL, which lets SetSceneUniforms call this for scene programs built
// without the look.
void SendMood(int toneK, int vignette, int grainShift, const MoodValues& v) {
    gl::Uniform1f(toneK, v.toneK);
    gl::Uniform4f(vignette, v.vignette[0], v.vignette[1], v.vignette[2], v.vignette[3]);
    gl::Uniform2f(grainShift, v.grainShift[0], v.grainShift[1]);
}

// One channel is stored as red alone, which overlay mode 2 reads as coverage. Every other count is
// treated as RGBA, so the pixels must then hold four bytes each. UploadTexture and UpdateTexture
// both choose through here, so a texture's updates match its storage as long as the channel count
// is the same.
void SetFormat(int channels, GLint& internal, GLenum& format) {
    if (channels == 1) internal = GL_R8, format = GL_RED;
    else internal = GL_RGBA8, format = GL_RGBA;
}

}  // namespace

// Compiles both stages from the shared pieces and links them. On failure it returns false with the
// driver's log in error; on success error is left alone. The program is not put in use, so
// uniforms can't be set until the caller does that.
bool Device::BuildProgram(const char* vs, const char* fs, uint32_t& program, std::string& error, const char* defines, bool mood) {
    const char* header = gles_ ? kEsHeader : kDesktopHeader;
    // Returns 0 on failure, with error filled and the shader already deleted, so the caller only
    // has to clean up the other stage.
    auto compile = [&](GLenum kind, const char* body) -> GLuint {
        GLuint s = gl::CreateShader(kind);
        // A program that ends with the look gets its functions on both sides.
        const char* look = !mood ? "" : kind == GL_FRAGMENT_SHADER ? kMoodFunctions : kMoodVertexFunctions;
        // GL reads the four strings as one text, so their order matters: #version has to come
        // first, the defines before any #ifdef that tests them, and the look's functions before
        // the main that calls them. Each define must end in its own newline.
        const char* parts[4] = {header, defines, look, body};
        // Null lengths mean that every piece is read up to its terminating zero, so an unused
        // piece has to be an empty string, not a null pointer.
        gl::ShaderSource(s, 4, parts, nullptr);
        gl::CompileShader(s);
        GLint ok = 0;
        // A compile reports failure only through this status; CompileShader itself returns
        // nothing.
        gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // A longer log is cut at 2047 characters; the zero fill leaves an empty string if the
            // driver writes nothing.
            char log[2048] = {0};
            gl::GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
            error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
            gl::DeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = compile(GL_VERTEX_SHADER, vs);
    if (!v) return false;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs);
    // The vertex shader is already built here and would be left behind without this delete.
    if (!f) return gl::DeleteShader(v), false;
    program = gl::CreateProgram();
    gl::AttachShader(program, v);
    gl::AttachShader(program, f);
    gl::LinkProgram(program);
    // A shader attached to a program is only marked for deletion and goes when the program goes,
    // so the program's id is all that has to be kept.
    gl::DeleteShader(v);
    gl::DeleteShader(f);
    GLint ok = 0;
    // Mismatches between the stages show up only here, such as an input of the fragment shader
    // that the vertex shader doesn't write under the same defines.
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        gl::GetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        error = std::string("shader link: ") + log;
        return false;
    }
    return true;
}

// Turns the variant's bits into #define lines, builds the program, looks up its uniforms and ties
// its samplers to fixed texture units. It leaves the program in use but without the camera's
// values, which UseScene sends afterwards.
bool Device::BuildSceneProgram(uint32_t variant, SceneProgram& p, std::string& error) {
    // Each name must match an #ifdef in the scene shaders exactly; a misspelt one compiles without
    // complaint and merely leaves its part out.
    static const std::pair<Variant, const char*> kDefines[] = {
        {kSkinned, "SKINNED"},   {kWorldSpace, "WORLD_SPACE"}, {kLitByMap, "LIT_BY_MAP"},
        {kLitByProbe, "LIT_BY_PROBE"}, {kLamps, "LAMPS"},     {kBaseMap, "BASE_MAP"},
        {kNormalMap, "NORMAL_MAP"}, {kSurfaceMap, "SURFACE_MAP"}, {kCutout, "CUTOUT"},
        {kFogExp, "FOG_EXP"},    {kFogLinear, "FOG_LINEAR"},   {kMood, "MOOD"},
        {kFlatLamps, "FLAT_LAMPS"},
    };
    // For kSkinned | kFogExp the text becomes "#define SKINNED 1", "#define FOG_EXP 1" and
    // "#define FOG 1", a line each.
    std::string defines;
    for (const auto& [bit, name] : kDefines)
        if (variant & bit) defines += std::string("#define ") + name + " 1\n";
    // FOG covers what both kinds of fog need, the depth and the pixel's ray, so the shaders need
    // not test for either kind in each place.
    if (variant & (kFogExp | kFogLinear)) defines += "#define FOG 1\n";
    p.variant = variant;
    // The last argument has to agree with the MOOD define: the define makes both mains call the
    // look's functions, and the argument is what puts those functions into the text.
    if (!BuildProgram(kSceneVertex, kSceneFragment, p.id, error, defines.c_str(), (variant & kMood) != 0)) {
        // Names the switches, so that a driver's complaint can be traced to one combination.
        error = "scene shader (" + (defines.empty() ? std::string("plain") : defines) + ") " + error;
        return false;
    }
    // Gives -1 for a uniform this variant doesn't use. GL ignores writes to -1, so the code that
    // sends uniforms needs no test per variant.
    auto at = [&](const char* name) { return gl::GetUniformLocation(p.id, name); };
    p.viewProjection = at("uViewProjection");
    p.cameraPosition = at("uCameraPosition");
    p.ambient = at("uAmbient");
    p.fogColor = at("uFogColor");
    p.fog = at("uFog");
    p.fogPlane = at("uFogPlane");
    p.fogRay = at("uFogRay");
    p.toneK = at("uToneK");
    p.vignette = at("uVignette");
    p.grainShift = at("uGrainShift");
    p.outputScale = at("uOutputScale");
    p.lightCount = at("uLightCount");
    p.lightPosition = at("uLightPosition");
    p.lightColor = at("uLightColor");
    p.lightDirection = at("uLightDirection");
    p.texture = at("uTexture");
    p.normalMap = at("uNormalMap");
    p.metallicRoughness = at("uMetallicRoughness");
    p.material = at("uMaterial");
    // The location of the array's first element; a Uniform4fv with a count fills the rest from
    // there.
    p.joints = at("uJoints");
    p.lightmap = at("uLightmap");
    p.lightmapRange = at("uLightmapRange");
    p.flicker = at("uFlicker");
    // Uniform1i writes to the program in use, so it is bound first, and usedProgram_ is kept true
    // to that.
    gl::UseProgram(p.id);
    usedProgram_ = p.id;
    // Sampler units are stored in the program, so setting them once is enough. Units 0 to 2 are
    // bound per material in ApplyMaterial, unit 3 per camera in BeginCamera.
    gl::Uniform1i(p.texture, 0);
    gl::Uniform1i(p.normalMap, 1);
    gl::Uniform1i(p.metallicRoughness, 2);
    gl::Uniform1i(p.lightmap, 3);
    return true;
}

// Returns the variant's program, bound and holding the current camera's uniforms, building it on
// first use; null if it couldn't be built. A build appends to scenePrograms_, so don't keep the
// pointer across another call.
Device::SceneProgram* Device::UseScene(uint32_t variant) {
    // Holds an index into scenePrograms_, or -1 while the variant has never been asked for. The
    // mask keeps the index inside the table, which has kVariantCount entries.
    int& slot = programSlot_[variant & (kVariantCount - 1)];
    if (slot < 0) {
        SceneProgram p;
        std::string error;
        if (!BuildSceneProgram(variant, p, error)) {
            // A failed variant gets a slot as well, so the same compile isn't tried again at every
            // draw. Only the first such error is kept, as later ones often follow from it.
            p.failed = true;
            if (lateError_.empty()) lateError_ = error;
        }
        // Taken before the push, so it is the index the new entry is about to get.
        slot = int(scenePrograms_.size());
        scenePrograms_.push_back(p);
    }
    SceneProgram& p = scenePrograms_[size_t(slot)];
    // The draw calls skip their work on null, so a variant that fails late costs some surfaces and
    // not the whole frame.
    if (p.failed) return nullptr;
    if (usedProgram_ != p.id) {
        gl::UseProgram(p.id);
        usedProgram_ = p.id;
    }
    // Uniforms belong to a program, so each program has to receive the camera once. Comparing
    // serials sends them at the first use after BeginCamera and skips them for the camera's later
    // draws.
    if (p.camera != cameraSerial_) {
        SetSceneUniforms(p, camera_);
        p.camera = cameraSerial_;
        // A palette is recognised by its address alone, and the same memory may hold another pose
        // by the next camera, so it has to be sent again.
        p.lastPalette = nullptr;
    }
    return &p;
}

// Picks the smallest shader that still gives the right picture for this material, these traits and
// the current camera. It reads state that BeginCamera sets (camera_, lampsOnLightmap_,
// flatLamps_), so a result is good only within that camera.
uint32_t Device::VariantOf(const GpuMaterial& m, uint8_t traits) const {
    uint32_t v = 0;
    // The light source is a number held in some of the bits, not a flag, so it is masked out and
    // compared as a whole; at most one of the two LIT bits gets set.
    const int source = traits & kTraitSource;
    if (source == int(LightSource::Lightmap)) v |= kLitByMap;
    else if (source == int(LightSource::Probe)) v |= kLitByProbe;
    // An identity matrix changes nothing, so the variant that leaves out the instance matrix puts
    // the vertices in the same place.
    if (traits & kTraitIdentity) v |= kWorldSpace;
    // On a light-mapped surface, lamps held by the map would be skipped in the shader's loop, so
    // the loop is compiled in only if some lamp is not in the map. Elsewhere any lamp will do.
    if (source == int(LightSource::Lightmap) ? lampsOnLightmap_ : camera_.lightCount > 0) v |= kLamps;
    // A white texel multiplies by one, so leaving out the fetch gives the same colour. The same
    // holds for the surface map below.
    if (m.baseColor && m.baseColor != white_) v |= kBaseMap;
    // The bent normal only matters where something lights by the normal.
    if (m.normal && (v & (kLamps | kLitByProbe))) v |= kNormalMap;
    if (m.metallicRoughness && m.metallicRoughness != white_) v |= kSurfaceMap;
    // params.x is the alpha cut-off. At 0 no pixel could fall below it, so the discard is left
    // out.
    if (m.params.x > 0.0f) v |= kCutout;
    if (camera_.fog.x > 0.0f) v |= kFogExp;
    // Linear fog exists only if its end lies beyond its start, the same condition under which
    // SetSceneUniforms divides by the difference.
    if (camera_.fog.z > camera_.fog.y) v |= kFogLinear;
    // Each part of the full shader gives what it leaves out when its input is absent (a white
    // texel, no lamp, no fog), except the normal map, which must be a real one. The look is not a
    // part of the surface: both draw it alike.
    if ((v & kLamps) && flatLamps_) v |= kFlatLamps;
    // The light source, skinning and normal map rules still hold here; only the shortcuts are
    // undone. World space goes because the full shader applies the instance's matrix even when it
    // is the identity.
    if (fullShader_)
        v = (v & ~(kWorldSpace | kFlatLamps)) | kLamps | kBaseMap | kSurfaceMap | kCutout | kFogExp | kFogLinear | (m.normal ? kNormalMap : 0u);
    // Comes last so that it applies to the reduced and the full shader alike.
    if (moodInScene_) v |= kMood;
    return v;
}

// Needs a current GL context, and loads the entry points before anything else since every later
// step calls through them. Any failure returns false with a message in error. ready_ becomes true
// only at the very end, and Shutdown, DeleteMesh and DeleteTexture do nothing until then.
bool Device::Init(void* (*getProc)(const char*), bool gles, std::string& error) {
    const char* missing = nullptr;
    if (!gl::Load(getProc, &missing)) {
        error = std::string("OpenGL entry point missing: ") + (missing ? missing : "?");
        return false;
    }
    gles_ = gles;
    // GetString gives null on failure, and building a std::string from null is undefined, so "?"
    // is used in its place.
    auto str = [](GLenum e) {
        const GLubyte* s = gl::GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    description_ = "OpenGL " + str(GL_VERSION) + " on " + str(GL_RENDERER);
    const std::string renderer = str(GL_RENDERER);
    // These are the names of Mesa's software rasterisers. They are searched for inside the string
    // because the driver adds details around them.
    softwareRasteriser_ = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    // Every line of the scene shader is in one of these, so a driver that refuses it says so
    // at start-up; the other combinations are built when first drawn.
    programSlot_.assign(kVariantCount, -1);
    scenePrograms_.clear();
    lateError_.clear();
    // Holds neither a light source nor the look; the list below combines it with those.
    const uint32_t everyMap = kLamps | kBaseMap | kNormalMap | kSurfaceMap | kCutout | kFogExp | kFogLinear;
    // Built through UseScene, so they are already in the cache when the first draw asks for them.
    for (uint32_t v : {everyMap | kLitByMap | kWorldSpace | kMood, everyMap | kLitByProbe | kSkinned | kMood, everyMap | kLitByProbe, everyMap}) {
        if (!UseScene(v)) {
            error = lateError_;
            return false;
        }
    }
    if (!BuildProgram(kOverlayVertex, kOverlayFragment, overlayProgram_, error)) return false;
    // Shares the textured program's vertex shader, so both read the same vertex layout and one
    // vertex array serves them.
    if (!BuildProgram(kOverlayVertex, kOverlayFlatFragment, overlayFlatProgram_, error)) return false;

    if (!BuildProgram(kDepthVertex, kDepthFragment, depthProgram_, error)) {
        error = "depth pass " + error;
        return false;
    }
    uDepthViewProjection_ = gl::GetUniformLocation(depthProgram_, "uViewProjection");
    // The same source twice: EXACT reads the target texel by texel when it has the window's size,
    // the other filters when the sizes differ.
    for (MoodProgram* m : {&moodScaled_, &moodExact_}) {
        if (!BuildProgram(kMoodVertex, kMoodFragment, m->id, error, m == &moodExact_ ? "#define EXACT 1\n" : "", true)) {
            error = "mood pass " + error;
            return false;
        }
        m->scene = gl::GetUniformLocation(m->id, "uScene");
        m->toneK = gl::GetUniformLocation(m->id, "uToneK");
        m->vignette = gl::GetUniformLocation(m->id, "uVignette");
        m->grainShift = gl::GetUniformLocation(m->id, "uGrainShift");
    }
    if (!BuildProgram(kBackdropVertex, kBackdropFragment, backdrop_.id, error, "", true)) {
        error = "backdrop " + error;
        return false;
    }
    // Here scene is the location of a colour, not of a sampler as in the two mood programs.
    backdrop_.scene = gl::GetUniformLocation(backdrop_.id, "uBackdrop");
    backdrop_.toneK = gl::GetUniformLocation(backdrop_.id, "uToneK");
    backdrop_.vignette = gl::GetUniformLocation(backdrop_.id, "uVignette");
    backdrop_.grainShift = gl::GetUniformLocation(backdrop_.id, "uGrainShift");
    // A core profile refuses to draw without a vertex array bound, even when, as in the mood and
    // backdrop passes, the shader makes its positions from gl_VertexID and reads no buffer.
    gl::GenVertexArrays(1, &emptyVao_);

    uScreen_ = gl::GetUniformLocation(overlayProgram_, "uScreen");
    uOverlayTexture_ = gl::GetUniformLocation(overlayProgram_, "uTexture");
    uFlatScreen_ = gl::GetUniformLocation(overlayFlatProgram_, "uScreen");

    // Must exist before the first UploadMesh, which binds it for the per-instance attributes.
    gl::GenBuffers(1, &instanceBuffer_);
    const unsigned char white[4] = {255, 255, 255, 255};
    // Bound wherever a material or camera has no texture of its own. VariantOf also compares ids
    // with it to leave out fetches that could only return white.
    white_ = UploadTexture(1, 1, 4, white, false);

    gl::GenVertexArrays(1, &overlayVao_);
    gl::GenBuffers(1, &overlayVbo_);
    gl::GenBuffers(1, &overlayIbo_);
    gl::BindVertexArray(overlayVao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    gl::EnableVertexAttribArray(0);
    // The pointer remembers the buffer bound to GL_ARRAY_BUFFER at this moment, so the vertex
    // buffer has to be bound before these calls. Four floats are read from x on and four from r
    // on, so those members of OverlayVertex must stay next to each other.
    gl::VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), (void*)offsetof(OverlayVertex, x));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), (void*)offsetof(OverlayVertex, r));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), (void*)offsetof(OverlayVertex, mode));
    // The index buffer binding is part of the vertex array, so it is made while overlayVao_ is
    // bound; unbinding the array afterwards keeps it.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIbo_);
    gl::BindVertexArray(0);
    boundVao_ = 0;
    // Gives both overlay buffers their first storage: 256 quads are 1024 vertices and 1536
    // indices.
    EnsureOverlayCapacity(256);

    // Pixel rows are packed without gaps. GL's default of 4 would expect the rows of a one-channel
    // image 5 pixels wide to lie 8 bytes apart and skew it.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL keeps an error until it is asked for, so this one question covers all the calls above.
    ready_ = gl::GetError() == GL_NO_ERROR;
    if (!ready_) error = "OpenGL reported an error while setting up";
    return ready_;
}

// Needs the context still current. Meshes and textures handed out by the upload calls are not
// tracked here, and their delete calls do nothing once ready_ is false, so they have to be deleted
// first.
void Device::Shutdown() {
    if (!ready_) return;
    // An entry whose shaders didn't compile has no program id.
    for (SceneProgram& p : scenePrograms_)
        if (p.id) gl::DeleteProgram(p.id);
    scenePrograms_.clear();
    // The slots are indices into the list just cleared, so they go back to "never built".
    programSlot_.assign(kVariantCount, -1);
    usedProgram_ = 0;
    gl::DeleteProgram(overlayProgram_);
    gl::DeleteProgram(overlayFlatProgram_);
    gl::DeleteProgram(depthProgram_);
    gl::DeleteProgram(moodScaled_.id);
    gl::DeleteProgram(moodExact_.id);
    gl::DeleteProgram(backdrop_.id);
    gl::DeleteVertexArrays(1, &emptyVao_);
    if (boundVao_ == emptyVao_) boundVao_ = 0;
    DeleteSceneTarget();
    gl::DeleteBuffers(1, &instanceBuffer_);
    gl::DeleteBuffers(1, &overlayVbo_);
    gl::DeleteBuffers(1, &overlayIbo_);
    gl::DeleteVertexArrays(1, &overlayVao_);
    gl::DeleteTextures(1, &white_);
    ready_ = false;
}

// Records buffers and attribute layout in one vertex array, so a draw only has to bind that.
// Locations 0 to 2 are the vertex, 10 to 13 the optional extras, and 3 to 9, 14 and 15 the
// instance. The caller owns the result and gives it back through DeleteMesh.
GpuMesh Device::UploadMesh(const MeshData& m) {
    GpuMesh g;
    gl::GenVertexArrays(1, &g.vao);
    gl::GenBuffers(1, &g.vbo);
    gl::GenBuffers(1, &g.ibo);
    gl::BindVertexArray(g.vao);
    boundVao_ = g.vao;
    gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(Vertex)), m.vertices.data(), GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, position));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, normal));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    // Without extras, attributes 10 to 13 stay disabled and read GL's constant, (0, 0, 0, 1) by
    // default. The x of 0 is below the mark of 2, so the shader takes the material's roughness and
    // metalness.
    if (!m.extras.empty()) {
        gl::GenBuffers(1, &g.extraVbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.extraVbo);
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.extras.size() * sizeof(VertexExtra)), m.extras.data(), GL_STATIC_DRAW);
        const GLsizei st = sizeof(VertexExtra);
        gl::EnableVertexAttribArray(10);
        gl::VertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, st, (void*)offsetof(VertexExtra, tangent));
        gl::EnableVertexAttribArray(11);
        gl::VertexAttribPointer(11, 2, GL_FLOAT, GL_FALSE, st, (void*)offsetof(VertexExtra, uv1));
        gl::EnableVertexAttribArray(12);
        // The joint numbers travel as floats; the shader adds 0.5 before cutting them to integers,
        // so a value slightly too low still finds its joint.
        gl::VertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, st, (void*)offsetof(VertexExtra, joints));
        gl::EnableVertexAttribArray(13);
        // Location 13 has two readings: joint weights in the skinned variant, the merged part's
        // surface values in the others.
        gl::VertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, st, (void*)offsetof(VertexExtra, weights));
    }
    // Stored in the vertex array, which is still bound here; bound without it, the draw would find
    // no indices.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(), GL_STATIC_DRAW);
    // Per-instance attributes read the shared instance buffer; offsets are set per batch.
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (GLuint a : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 14u, 15u}) {
        // A divisor of 1 steps the attribute once per instance instead of once per vertex.
        gl::EnableVertexAttribArray(a);
        gl::VertexAttribDivisor(a, 1);
    }
    g.indexCount = int(m.indices.size());
    return g;
}

// Does nothing for an empty mesh. The reset at the end makes a second call on the same mesh
// harmless.
void Device::DeleteMesh(GpuMesh& g) {
    if (!ready_ || !g.vao) return;
    gl::DeleteVertexArrays(1, &g.vao);
    gl::DeleteBuffers(1, &g.vbo);
    gl::DeleteBuffers(1, &g.ibo);
    if (g.extraVbo) gl::DeleteBuffers(1, &g.extraVbo);
    // GL may give the deleted id to the next vertex array; with a stale mirror that array would be
    // taken as bound already and never be bound.
    if (boundVao_ == g.vao) boundVao_ = 0;
    g = {};
}

// Creates a texture and returns its id, which the caller passes to DeleteTexture in the end. Scene
// textures repeat and get mip levels; others clamp at their edges and have a single level. The new
// texture stays bound on the active unit, which the drawing methods leave at 0.
uint32_t Device::UploadTexture(int width, int height, int channels, const unsigned char* pixels, bool scene) {
    GLuint id = 0;
    gl::GenTextures(1, &id);
    gl::BindTexture(GL_TEXTURE_2D, id);
    GLint internal = 0;
    GLenum format = 0;
    SetFormat(channels, internal, format);
    gl::TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    GLint wrap = scene ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (scene) {
        gl::GenerateMipmap(GL_TEXTURE_2D);
        // Filters within the nearest mip level only, which takes half the texels of blending two
        // levels.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    } else {
        // Has to be set: GL's default filter uses mip levels, and a texture without them would
        // count as incomplete.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    return id;
}

// Overwrites the area from the texture's first texel without allocating anew, so the size must fit
// the existing storage and the channel count must be the one it was uploaded with. Mip levels are
// not rebuilt.
void Device::UpdateTexture(uint32_t id, int width, int height, int channels, const unsigned char* pixels) {
    GLint internal = 0;
    GLenum format = 0;
    SetFormat(channels, internal, format);
    gl::BindTexture(GL_TEXTURE_2D, id);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
}

void Device::DeleteTexture(uint32_t id) {
    if (ready_ && id) gl::DeleteTextures(1, &id);
}

// Clears the camera's rectangle, sets the state for opaque draws and notes the uniforms for later.
// With depthOnly the colours stay, so this camera draws on top of what an earlier one left.
void Device::BeginCamera(int x, int y, int w, int h, Vec4 clear, bool depthOnly, const SceneUniforms& u) {
    // Has to come before the clear: the depth pass masks colour writes, and a clear obeys that
    // mask.
    EndDepth();
    gl::Viewport(x, y, w, h);
    gl::Scissor(x, y, w, h);
    // A clear ignores the viewport but obeys the scissor, so without it the clear would wipe the
    // whole target and not just this camera's part.
    gl::Enable(GL_SCISSOR_TEST);
    // A clear also obeys the depth mask, which SetBlending(true) leaves off.
    gl::DepthMask(GL_TRUE);
    if (depthOnly) {
        gl::Clear(GL_DEPTH_BUFFER_BIT);
    } else {
        gl::ClearColor(clear.x, clear.y, clear.z, clear.w);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gl::Disable(GL_SCISSOR_TEST);
    gl::Enable(GL_DEPTH_TEST);
    // Less-or-equal, because the shaded pass meets exactly the depths DrawDepth laid down and a
    // strict test would reject every one of those pixels.
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_BLEND);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    // The house's axes are mirrored against GL's, which turns outward triangles clockwise on screen.
    gl::FrontFace(GL_CW);

    // Matches the culling just enabled; ApplyMaterial and DrawDepth compare against it.
    cullingOff_ = false;
    // The light map stays on unit 3 for the whole camera, as ApplyMaterial binds only units 0 to
    // 2. Unit 0 is made active again for the code that follows.
    gl::ActiveTexture(GL_TEXTURE3);
    gl::BindTexture(GL_TEXTURE_2D, u.lightmap ? u.lightmap : white_);
    gl::ActiveTexture(GL_TEXTURE0);
    // Programs take these when first used in this camera.
    camera_ = u;
    // Makes the uniforms held by every scene program out of date, whether or not the values
    // differ.
    ++cameraSerial_;
    lampsOnLightmap_ = false;
    // Two point lamps at most go to the pixels flat, where the inputs allow it (not OpenGL ES).
    flatLamps_ = !gles_ && u.lightCount <= 2;
    // Sorts the lamps by kind. A point lamp (0) counts for light-mapped surfaces and may go flat;
    // a point lamp the map holds (4) may go flat too, since 4 - 4 = 0, but gives those surfaces
    // nothing to do; a cone (1) or a direction (2) rules out the flat way, whose shader has no
    // directions.
    for (int i = 0; i < std::min(u.lightCount, kMaxLights); ++i) {
        const float kind = u.lights[i].positionType.w;
        lampsOnLightmap_ |= kind < 3.5f;
        flatLamps_ &= (kind > 3.5f ? kind - 4.0f : kind) < 0.5f;
    }
}

// Sends everything that stays the same throughout a camera. The program must be in use already, as
// UseScene sees to.
void Device::SetSceneUniforms(const SceneProgram& p, const SceneUniforms& u) {
    gl::UniformMatrix4fv(p.viewProjection, 1, GL_FALSE, &u.viewProjection[0][0]);
    gl::Uniform3f(p.cameraPosition, u.cameraPosition.x, u.cameraPosition.y, u.cameraPosition.z);
    gl::Uniform3f(p.ambient, u.ambient.x, u.ambient.y, u.ambient.z);
    gl::Uniform3f(p.fogColor, u.fogColor.x, u.fogColor.y, u.fogColor.z);
    // 1 - 2^(-x d^2) for the exponential fog, d / depth - start / depth for the linear one; zero
    // for what the camera does not have, so the full shader adds nothing there.
    const float linear = u.fog.z > u.fog.y ? 1.0f / (u.fog.z - u.fog.y) : 0.0f;
    // 1.44269504 is 1 / ln 2, which turns e^-(x d)^2 into a power of 2. With density 0.1 and
    // distance 10 the fog is 1 - e^-1, about 0.63. For linear fog from 10 to 30 the pair sent is
    // (0.5, 0.05), so distance 20 gives 20 * 0.05 - 0.5 = 0.5.
    gl::Uniform3f(p.fog, u.fog.x * u.fog.x * 1.44269504f, u.fog.y * linear, linear);
    gl::Uniform4f(p.fogPlane, u.fogPlane.x, u.fogPlane.y, u.fogPlane.z, u.fogPlane.w);
    gl::Uniform4f(p.fogRay, u.fogRay.x, u.fogRay.y, u.fogRay.z, u.fogRay.w);
    // The scale is 1 because the scene shader hands Mood its colour unscaled. Size and frame come
    // from SetMoodInScene, so that has to be called before the camera's first draw.
    SendMood(p.toneK, p.vignette, p.grainShift, MoodFor(moodW_, moodH_, 1.0f, moodFrame_));
    // Applies only without the look: the colour is multiplied by this before its square root is
    // stored, and FinishSceneTarget needs the same value as inputScale to undo it.
    gl::Uniform1f(p.outputScale, u.outputScale);
    gl::Uniform1i(p.lightCount, u.lightCount);
    // A light keeps its three vectors together while the shader wants three separate arrays, so
    // each field is gathered into its own run of memory. Entries past lightCount are sent too, but
    // the shaders don't use their light.
    Vec4 pos[kMaxLights], col[kMaxLights], dir[kMaxLights];
    for (int i = 0; i < kMaxLights; ++i)
        pos[i] = u.lights[i].positionType, col[i] = u.lights[i].colorRange, dir[i] = u.lights[i].directionCone;
    gl::Uniform4fv(p.lightPosition, kMaxLights, &pos[0].x);
    gl::Uniform4fv(p.lightColor, kMaxLights, &col[0].x);
    gl::Uniform4fv(p.lightDirection, kMaxLights, &dir[0].x);
    gl::Uniform1f(p.lightmapRange, u.lightmapRange);
    gl::Uniform4fv(p.flicker, kFlickerSlots, &u.flicker[0].x);
}

// Binds the material's textures and sets its numbers in p, which must be the program in use.
void Device::ApplyMaterial(const SceneProgram& p, const GpuMaterial& m) {
    // Goes from unit 2 down to 0, so that unit 0 is the active one afterwards.
    gl::ActiveTexture(GL_TEXTURE2);
    gl::BindTexture(GL_TEXTURE_2D, m.metallicRoughness ? m.metallicRoughness : white_);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, m.normal ? m.normal : white_);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, m.baseColor ? m.baseColor : white_);
    // In order: alpha cut-off, normal scale, roughness, metalness.
    gl::Uniform4f(p.material, m.params.x, m.params.y, m.params.z, m.params.w);
    // Touches GL only when the culling really changes. The fragment shader turns the normal round
    // on back faces, so both sides are lit properly.
    if (m.doubleSided != cullingOff_) {
        if (m.doubleSided) gl::Disable(GL_CULL_FACE);
        else gl::Enable(GL_CULL_FACE);
        cullingOff_ = m.doubleSided;
    }
}

// Replaces the whole instance buffer; the first and instance arguments of the draw calls count
// from the start of the latest upload. It also notes each instance's traits on the CPU side, which
// the draws need for choosing programs.
void Device::UploadInstances(const InstanceData* data, int count) {
    size_t bytes = size_t(count) * sizeof(InstanceData);
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    if (bytes > instanceCapacity_) {
        // At least doubles, so a slowly growing scene reallocates rarely: from 1000 bytes a need
        // of 1100 gives 2000, a need of 5000 gives 5000.
        instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphan the old storage so the driver need not wait for the previous camera's draws.
        gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
    instanceTraits_.resize(size_t(std::max(count, 0)));
    static const Mat4 kIdentity(1);
    for (int i = 0; i < count; ++i) {
        const float source = data[i].light1.w;
        // light1.w holds the light source as a number, 0 for the scene, 1 for a probe, 2 for the
        // light map, split halfway between.
        uint8_t t = source > 1.5f ? uint8_t(LightSource::Lightmap) : source > 0.5f ? uint8_t(LightSource::Probe) : uint8_t(LightSource::Scene);
        // An exact comparison: a matrix that is off by a rounding error is still drawn correctly
        // through the general shader, but misses the world-space variant and the depth pass.
        if (data[i].model == kIdentity) t |= kTraitIdentity;
        instanceTraits_[size_t(i)] = t;
    }
}

// Depth writes go off with blending on, so a translucent surface doesn't hide another one drawn
// after it, while the depth test still hides it behind solid ones.
void Device::SetBlending(bool on) {
    if (on) {
        gl::Enable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque: half-covering alpha 1
        // gives 0.5 + 1 * 0.5 = 1, where the colour's factors would give 0.75.
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl::DepthMask(GL_FALSE);
    } else {
        gl::Disable(GL_BLEND);
        gl::DepthMask(GL_TRUE);
    }
}

// Moves the per-instance attributes so that instance 0 of the next draw is entry first of the
// buffer; neither GL 3.3 nor ES 3.0 has a draw call with a base instance. The pointers belong to
// the bound vertex array, so the mesh's must be bound, and each run of instances needs this call
// again.
void Device::PointInstanceAttributes(int first) {
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const size_t base = size_t(first) * sizeof(InstanceData);
    const GLsizei stride = sizeof(InstanceData);
    // A mat4 takes four attribute locations, one per column, here 3 to 6.
    for (GLuint c = 0; c < 4; ++c)
        gl::VertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, model) + c * sizeof(Vec4)));
    gl::VertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, color)));
    gl::VertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, emissive)));
    gl::VertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, uvParams)));
    gl::VertexAttribPointer(14, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, light0)));
    gl::VertexAttribPointer(15, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(InstanceData, light1)));
}

// Wraps the texture in an otherwise default material.
void Device::DrawInstanced(const GpuMesh& mesh, uint32_t texture, int first, int count) {
    GpuMaterial m;
    m.baseColor = texture;
    DrawInstanced(mesh, m, first, count);
}

// Draws entries first to first + count - 1 of the latest upload. A count of 0 draws nothing.
void Device::DrawInstanced(const GpuMesh& mesh, const GpuMaterial& material, int first, int count) {
    EndDepth();
    if (boundVao_ != mesh.vao) {
        gl::BindVertexArray(mesh.vao);
        boundVao_ = mesh.vao;
    }
    // Instances lit alike share a program; a batch of mixed ones is drawn in runs.
    for (int k = first; k < first + count;) {
        // Traits A A B A give three draws, of 2, 1 and 1 instances, so keeping alike instances
        // together saves draws and program changes.
        const uint8_t traits = TraitsOf(k);
        int end = k + 1;
        while (end < first + count && TraitsOf(end) == traits) ++end;
        if (SceneProgram* p = UseScene(VariantOf(material, traits))) {
            ApplyMaterial(*p, material);
            PointInstanceAttributes(k);
            gl::DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, end - k);
        }
        // Moves on even when the program couldn't be built; that run is then skipped.
        k = end;
    }
}

// Lays down depth before shading, so that hidden pixels fail the depth test and are not shaded.
// Instances it leaves out need no special care: the shaded pass tests and writes their depth as
// usual.
void Device::DrawDepth(const GpuMesh& mesh, const GpuMaterial& material, int first, int count) {
    // Only what is already in the house's space, opaque and without holes: a cut-out's depth
    // depends on its texture.
    if (material.params.x > 0.0f) return;
    // Set up once for a row of calls. BeginCamera ends the depth pass, so a new camera's matrix is
    // sent when the next one starts.
    if (!depthOnly_) {
        gl::ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl::UseProgram(depthProgram_);
        usedProgram_ = depthProgram_;
        gl::UniformMatrix4fv(uDepthViewProjection_, 1, GL_FALSE, &camera_.viewProjection[0][0]);
        depthOnly_ = true;
    }
    // The culling must be the same as in the shaded pass; otherwise back faces that are never
    // shaded could leave depth that hides other surfaces.
    if (material.doubleSided != cullingOff_) {
        if (material.doubleSided) gl::Disable(GL_CULL_FACE);
        else gl::Enable(GL_CULL_FACE);
        cullingOff_ = material.doubleSided;
    }
    if (boundVao_ != mesh.vao) {
        gl::BindVertexArray(mesh.vao);
        boundVao_ = mesh.vao;
    }
    for (int k = first; k < first + count;) {
        int end = k;
        while (end < first + count && (TraitsOf(end) & kTraitIdentity)) ++end;
        if (end > k) gl::DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, end - k);
        while (end < first + count && !(TraitsOf(end) & kTraitIdentity)) ++end;
        k = end;
    }
}

// Turns colour writes back on. Every method that clears or draws colour calls this first; one that
// forgot would leave no colour behind. The depth program stays bound, which usedProgram_ already
// records.
void Device::EndDepth() {
    if (!depthOnly_) return;
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    depthOnly_ = false;
}

// Draws a single instance of a mesh bent by its joints. The palette must not change behind the
// same pointer within one camera, since an address already sent is not sent again.
void Device::DrawSkinned(const GpuMesh& mesh, const GpuMaterial& material, int instance, const Mat4* palette, int joints) {
    EndDepth();
    if (boundVao_ != mesh.vao) {
        gl::BindVertexArray(mesh.vao);
        boundVao_ = mesh.vao;
    }
    // The joints move every vertex, so the model matrix is never taken as the identity here.
    SceneProgram* p = UseScene(VariantOf(material, TraitsOf(instance) & kTraitSource) | kSkinned);
    if (!p) return;
    ApplyMaterial(*p, material);
    // Rows of each joint's 3x4 matrix: a quarter less to send than whole matrices. The parts of
    // one figure come one after the other with the same palette, which is then sent only once.
    Vec4 rows[kMaxPaletteJoints * 3];
    joints = std::min(joints, kMaxPaletteJoints);
    // Skips the conversion when this program already holds the palette. Matrices are indexed
    // column first, so a row takes one element from each column; joint 5 fills rows 15 to 17,
    // where the shader looks with its joint * 3.
    for (int j = 0; j < joints && palette != p->lastPalette; ++j) {
        const Mat4& m = palette[j];
        for (int r = 0; r < 3; ++r) rows[j * 3 + r] = Vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
    }
    if (joints > 0 && palette != p->lastPalette) gl::Uniform4fv(p->joints, joints * 3, &rows[0].x);
    // Kept per program, as uniforms are: the same palette is sent once to each variant that uses
    // it.
    p->lastPalette = palette;
    PointInstanceAttributes(instance);
    gl::DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, 1);
}

// Grows the overlay's buffers to hold at least this many quads and never shrinks them. Every quad
// has the same index pattern, so the indices are written only when the buffers grow.
void Device::EnsureOverlayCapacity(size_t quads) {
    if (quads <= overlayQuadCapacity_) return;
    size_t cap = std::max(quads, overlayQuadCapacity_ * 2);
    std::vector<uint32_t> idx(cap * 6);
    for (size_t q = 0; q < cap; ++q) {
        uint32_t b = uint32_t(q * 4);
        // Two triangles sharing the diagonal from the first corner to the third, so the four
        // vertices must go round the quad in order. Quad 2 gets 8, 9, 10 and 8, 10, 11.
        const uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&idx[q * 6], tri, sizeof tri);
    }
    // Comes before the index upload, because the binding of the index buffer belongs to this
    // vertex array; with another one bound, that mesh's indices would be overwritten.
    gl::BindVertexArray(overlayVao_);
    boundVao_ = overlayVao_;
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    gl::BindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    // Storage only; DrawOverlay fills it on each call.
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(cap * 4 * sizeof(OverlayVertex)), nullptr, GL_STREAM_DRAW);
    overlayQuadCapacity_ = cap;
}

// Draws flat quads over the picture, four vertices each, in the order of the batches, so later
// ones cover earlier ones. It leaves depth testing and culling off; BeginCamera turns both on
// again.
void Device::DrawOverlay(int screenW, int screenH, const std::vector<OverlayVertex>& vertices,
                         const std::vector<OverlayBatch>& batches) {
    EndDepth();
    if (batches.empty()) return;
    EnsureOverlayCapacity(vertices.size() / 4);
    gl::BindVertexArray(overlayVao_);
    boundVao_ = overlayVao_;
    gl::BindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    // Fresh storage of the same size, so the upload need not wait for the previous overlay's
    // draws.
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(overlayQuadCapacity_ * 4 * sizeof(OverlayVertex)), nullptr, GL_STREAM_DRAW);
    gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(OverlayVertex)), vertices.data());
    gl::Viewport(0, 0, screenW, screenH);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Both programs get the screen size before the loop, so changing between them there needs no
    // uniforms. usedProgram_ is set after the second, which is the one left bound.
    gl::UseProgram(overlayFlatProgram_);
    gl::Uniform2f(uFlatScreen_, float(screenW), float(screenH));
    gl::UseProgram(overlayProgram_);
    usedProgram_ = overlayProgram_;
    gl::Uniform2f(uScreen_, float(screenW), float(screenH));
    gl::Uniform1i(uOverlayTexture_, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    for (const OverlayBatch& b : batches) {
        if (b.clip) {
            gl::Enable(GL_SCISSOR_TEST);
            // GL counts the scissor from the bottom left of the window, while the vertices count
            // from the top left, so the rectangle must arrive already turned round.
            gl::Scissor(b.clipRect[0], b.clipRect[1], b.clipRect[2], b.clipRect[3]);
        } else {
            gl::Disable(GL_SCISSOR_TEST);
        }
        const uint32_t program = b.texture ? overlayProgram_ : overlayFlatProgram_;
        if (usedProgram_ != program) {
            gl::UseProgram(program);
            usedProgram_ = program;
        }
        if (b.texture) gl::BindTexture(GL_TEXTURE_2D, b.texture);
        // The last argument is a byte offset into the index buffer: quad 10 starts at 10 * 6 * 4 =
        // 240.
        gl::DrawElements(GL_TRIANGLES, b.quadCount * 6, GL_UNSIGNED_INT, (void*)(size_t(b.firstQuad) * 6 * sizeof(uint32_t)));
    }
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_BLEND);
}

// Zeroes the ids and the size, so it may be called twice and the next BeginSceneTarget builds a
// new target.
void Device::DeleteSceneTarget() {
    if (targetFbo_) gl::DeleteFramebuffers(1, &targetFbo_);
    if (targetColor_) gl::DeleteTextures(1, &targetColor_);
    if (targetDepth_) gl::DeleteRenderbuffers(1, &targetDepth_);
    targetFbo_ = targetColor_ = targetDepth_ = 0;
    targetW_ = targetH_ = 0;
}

// Directs drawing to an offscreen target, rebuilt only when its size changes. On false the window
// stays the destination and the caller must do without FinishSceneTarget.
bool Device::BeginSceneTarget(int w, int h) {
    if (targetBroken_) return false;
    // A framebuffer with a side of 0 is incomplete, which would mark the target as broken for
    // good.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!targetFbo_ || w != targetW_ || h != targetH_) {
        DeleteSceneTarget();
        gl::GenTextures(1, &targetColor_);
        gl::BindTexture(GL_TEXTURE_2D, targetColor_);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Linear: a scaled-down scene stretches smoothly; at full scale texels meet pixels exactly.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::GenRenderbuffers(1, &targetDepth_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, targetDepth_);
        // A renderbuffer is enough for the depth, as no shader reads it.
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl::GenFramebuffers(1, &targetFbo_);
        gl::BindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetColor_, 0);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, targetDepth_);
        if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Draw straight to the window from now on rather than into nothing.
            gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
            DeleteSceneTarget();
            // Never cleared here, so the failed set-up isn't repeated every frame.
            targetBroken_ = true;
            return false;
        }
        // Noted only once the framebuffer is known to be complete.
        targetW_ = w;
        targetH_ = h;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    return true;
}

// Draws the target over the window with the look applied. inputScale must be the output scale the
// scene was drawn with.
void Device::FinishSceneTarget(int screenW, int screenH, float inputScale, uint32_t frame) {
    EndDepth();
    // Leaves the target before reading it: sampling a texture that is attached to the framebuffer
    // being drawn to is undefined.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::Viewport(0, 0, screenW, screenH);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_SCISSOR_TEST);
    // With equal sizes each pixel has a texel of its own, so no filtering is needed.
    const MoodProgram& m = targetW_ == screenW && targetH_ == screenH ? moodExact_ : moodScaled_;
    gl::UseProgram(m.id);
    usedProgram_ = m.id;
    gl::Uniform1i(m.scene, 0);
    SendMood(m.toneK, m.vignette, m.grainShift, MoodFor(screenW, screenH, inputScale, frame));
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, targetColor_);
    gl::BindVertexArray(emptyVao_);
    boundVao_ = emptyVao_;
    // Vertices 0, 1 and 2 come out at (-1, -1), (3, -1) and (-1, 3) in clip space: one triangle
    // that covers the window without the diagonal seam of two.
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
}

// Only stores the values. The switch counts from the next draw, but size and frame reach a scene
// program with its camera uniforms, so call this before the camera's draws.
void Device::SetMoodInScene(bool on, int screenW, int screenH, uint32_t frame) {
    moodInScene_ = on;
    moodW_ = screenW;
    moodH_ = screenH;
    moodFrame_ = frame;
}

// Fills the pixels no surface has covered, so it belongs after the solid surfaces. Blending is off
// and depth writes are on when it returns; translucent draws after it need SetBlending(true)
// first.
void Device::DrawBackdrop(Vec4 linearColor) {
    EndDepth();
    gl::Enable(GL_DEPTH_TEST);
    // The triangle lies at depth 1, GL's default clear value, so equality has to pass; a surface
    // at 0.98 keeps its pixel.
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(backdrop_.id);
    usedProgram_ = backdrop_.id;
    gl::Uniform4f(backdrop_.scene, linearColor.x, linearColor.y, linearColor.z, linearColor.w);
    SendMood(backdrop_.toneK, backdrop_.vignette, backdrop_.grainShift, MoodFor(moodW_, moodH_, 1.0f, moodFrame_));
    gl::BindVertexArray(emptyVao_);
    boundVao_ = emptyVao_;
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::DepthMask(GL_TRUE);
    // Brings GL back in line with cullingOff_, which was left unchanged above.
    if (!cullingOff_) gl::Enable(GL_CULL_FACE);
}

// Copies the bound framebuffer into out as RGBA with the top row first, waiting until the drawing
// before it has finished.
void Device::ReadFrame(int w, int h, Image& out) {
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.pixels.resize(size_t(w) * size_t(h) * 4);
    std::vector<unsigned char> raw(out.pixels.size());
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const size_t row = size_t(w) * 4;
    // GL returns the bottom row first, so the rows change places: with h = 3, output row 0 comes
    // from raw row 2.
    for (int y = 0; y < h; ++y) std::memcpy(&out.pixels[size_t(y) * row], &raw[size_t(h - 1 - y) * row], row);
    // Blending and cut-outs leave varying alpha in the frame; the image is made fully opaque.
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
}

}  // namespace gh::render
