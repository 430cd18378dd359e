/*
 * Turns named bool parameters into eased local rotations and offsets on target objects. The
 * setters only store values; the movement happens in OnFrame, which steps each pose's blend
 * towards 0 or 1 and writes the transform relative to a rest pose captured when the target is
 * first seen. Each pose shares its index with an entry in states_, so the two lists must stay the
 * same length. Float parameters are stored and read back but drive no pose.
 */
#include "engine/core/animator.h"

#include "engine/core/time.h"

namespace gh {

// Keys that are absent leave v's current values alone. An unknown key or a bad value fails the
// load, though keys read earlier have already been written.
bool FieldCodec<AnimatorPose>::Load(const Json& j, AnimatorPose& v, LoadContext& ctx, std::string& err) {
    if (!j.is_object()) return err = "a pose is {\"parameter\", \"target\", \"onRotation\", \"onPosition\", \"speed\"}", false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        bool ok = true;
        if (k == "parameter") ok = FieldCodec<std::string>::Load(*it, v.parameter, ctx, err);
        else if (k == "target") ok = FieldCodec<ObjectRef>::Load(*it, v.target, ctx, err);
        else if (k == "onRotation") ok = FieldCodec<Vec3>::Load(*it, v.onRotation, ctx, err);
        else if (k == "onPosition") ok = FieldCodec<Vec3>::Load(*it, v.onPosition, ctx, err);
        else if (k == "speed") ok = FieldCodec<float>::Load(*it, v.speed, ctx, err);
        else return err = "unknown pose key \"" + k + "\"", false;
        if (!ok) return err = k + ": " + err, false;
    }
    return true;
}

Json FieldCodec<AnimatorPose>::Save(const AnimatorPose& v) {
    return Json{{"parameter", v.parameter}, {"target", SaveReference(v.target.get())},
                {"onRotation", FieldCodec<Vec3>::Save(v.onRotation)}, {"speed", v.speed}};
}

void Animator::Describe(TypeBuilder<Animator>& t) { t.Field("poses", &Animator::poses); }

void Animator::OnCreate() { states_.assign(poses.size(), PoseState{}); }

void Animator::SetBool(std::string_view name, bool value) {
    auto it = bools_.find(name);
    if (it == bools_.end()) bools_.emplace(std::string(name), value);
    else it->second = value;
}

void Animator::SetFloat(std::string_view name, float value) {
    auto it = floats_.find(name);
    if (it == floats_.end()) floats_.emplace(std::string(name), value);
    else it->second = value;
}

// A parameter that was never set reads as false, so its pose stays at rest.
bool Animator::GetBool(std::string_view name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

float Animator::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

// When several poses share a parameter, the first one answers.
float Animator::Blend(std::string_view parameter) const {
    for (size_t i = 0; i < poses.size() && i < states_.size(); ++i)
        if (poses[i].parameter == parameter) return states_[i].blend;
    return 0;
}

void Animator::OnFrame() {
    if (states_.size() != poses.size()) states_.resize(poses.size());
    float dt = GameTime().delta;
    for (size_t i = 0; i < poses.size(); ++i) {
        AnimatorPose& p = poses[i];
        PoseState& s = states_[i];
        Object* target = p.target ? p.target.get() : Owner();
        if (!target) continue;
        if (!s.captured) {
            s.restPosition = target->LocalPosition();
            s.restRotation = target->LocalRotation();
            s.captured = true;
        }
        float goal = GetBool(p.parameter) ? 1.0f : 0.0f;
        float before = s.blend;
        s.blend = MoveTowards(s.blend, goal, p.speed * dt);
        // The blend is stuck partway, as with a zero delta or speed, so the transform is already
        // right.
        if (s.blend == before && before != 0.0f && before != 1.0f) continue;
        // A pose fully at rest is not written, leaving the target free for other code; a fully
        // blended one is written every frame.
        if (s.blend == before && s.blend == 0.0f) continue;
        // Smoothstep so a door swings in and settles rather than snapping.
        float k = s.blend * s.blend * (3 - 2 * s.blend);
        // Always built from the captured rest pose, so errors do not pile up. A blend of 0.25
        // gives k = 0.0625 * 2.5 = 0.156.
        target->SetLocalRotation(glm::slerp(s.restRotation, s.restRotation * EulerDegrees(p.onRotation), k));
        target->SetLocalPosition(s.restPosition + p.onPosition * k);
    }
}

void RegisterCoreTypes() { RegisterType<Animator>("Animator"); }

}  // namespace gh
