// animator.h - animation controllers: named bool and float parameters, and simple procedural
// poses that follow them (a door's hinge swinging open, a stunned figure slumping).
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

// A pose that a bool parameter blends in and out: while the parameter is true the target eases
// to `onRotation`/`onPosition`, otherwise back to its rest pose. `speed` is blend per second.
struct AnimatorPose {
    std::string parameter;
    ObjectRef target;           // defaults to the animator's own object
    Vec3 onRotation{0};         // local Euler degrees when fully on
    Vec3 onPosition{0};         // local offset when fully on
    float speed = 2.0f;
};

template <>
struct FieldCodec<AnimatorPose> {
    static bool Load(const Json& j, AnimatorPose& v, LoadContext& ctx, std::string& err);
    static Json Save(const AnimatorPose& v);
    static Object* Referenced(const AnimatorPose& v, int) { return v.target.get(); }
};

class Animator : public Component {
public:
    static void Describe(TypeBuilder<Animator>& t);
    uint8_t Steps() const override { return kStepFrame; }
    void OnCreate() override;
    void OnFrame() override;

    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    bool GetBool(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    // 0..1 blend of a pose's parameter (1 when fully on).
    float Blend(std::string_view parameter) const;

    std::vector<AnimatorPose> poses;

private:
    struct PoseState {
        Vec3 restPosition{0};
        Quat restRotation{1, 0, 0, 0};
        float blend = 0;
        bool captured = false;
    };
    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, float, std::less<>> floats_;
    std::vector<PoseState> states_;
};

}  // namespace gh
