// nav_crowd.h - private: the Detour crowd that moves every NavAgent of one mesh, plus what the
// crowd does not do itself (stopping distance, braking, turning, writing the objects' poses).
#pragma once
#include <limits>
#include <vector>

#include <DetourCrowd.h>

#include "engine/nav/nav.h"
#include "engine/nav/nav_backend.h"

namespace gh {

class NavCrowd {
public:
    NavCrowd(NavMesh& mesh, int capacity);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    // Puts the agent on the mesh at its object's position (it may stand off the mesh: then it waits).
    void Add(NavAgent& agent);
    void Remove(NavAgent& agent);
    int Count() const { return count_; }
    // One step of dt scaled seconds: steer, move, then place and turn the objects.
    void Update(float dt);

    bool SetDestination(NavAgent& a, Vec3 target);
    Vec3 Destination(const NavAgent& a) const;
    Vec3 Velocity(const NavAgent& a) const;
    float RemainingDistance(const NavAgent& a) const;
    bool HasPath(const NavAgent& a) const;
    bool PathPending(const NavAgent& a) const;
    NavPathStatus PathStatus(const NavAgent& a) const;
    bool Warp(NavAgent& a, Vec3 p);
    void ResetPath(NavAgent& a);
    void Stop(NavAgent& a);
    bool OnMesh(const NavAgent& a) const;

private:
    static constexpr float kUnknown = std::numeric_limits<float>::infinity();

    struct Slot {
        NavAgent* agent = nullptr;
        Vec3 written{0};              // the position last given to the object
        float remaining = kUnknown;   // along the path, after the last step
        bool remainingExact = false;  // false: a lower bound (the path has more corners than the crowd keeps)
        bool remainingFresh = false;  // false: the path changed since it was measured
        bool arrived = false;         // within the stopping distance: held still
        float sinceSearch = 0;        // seconds since the last full path search
    };

    dtCrowdAgent* Editable(const NavAgent& a) const;
    const dtCrowdAgent* Agent(const NavAgent& a) const;
    void Grow();
    void Place(int idx, NavAgent& agent, Vec3 p);
    void FillParams(const NavAgent& a, dtCrowdAgentParams& p) const;
    // Path length from the agent to its corridor's end; exact, walking the whole corridor.
    float MeasurePath(const dtCrowdAgent& ag) const;
    // From the crowd's corners (up to four); sets exact when they reach the end.
    static float CornerDistance(const dtCrowdAgent& ag, bool& exact);
    bool SamePoint(const float* a, const float* b, float tolerance) const;

    NavMesh::Backend& mesh_;
    dtCrowd* crowd_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    std::vector<Slot> slots_;
    mutable std::vector<float> straight_;    // scratch for measuring paths
    std::vector<dtPolyRef> pathScratch_;     // scratch for moving a corridor's end
};

}  // namespace gh
