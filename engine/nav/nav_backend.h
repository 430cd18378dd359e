// nav_backend.h - private: the Detour objects behind NavMesh, shared by the baker and the crowd.
#pragma once
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/nav/nav.h"

namespace gh {

struct NavMesh::Backend {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    NavBakeSettings settings;
    int polygons = 0;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};

    ~Backend() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // Half size of the box searched around a point to place it on the mesh.
    void SnapExtents(float out[3]) const {
        out[0] = settings.agentRadius * 2.0f + 0.5f;
        out[1] = settings.agentHeight;
        out[2] = out[0];
    }
};

// Every walkable polygon carries this flag so the default query filter accepts it.
inline constexpr unsigned short kNavWalkFlag = 1;
// Max nodes of the query's search graph; a house needs a few hundred.
inline constexpr int kNavQueryNodes = 4096;

}  // namespace gh
