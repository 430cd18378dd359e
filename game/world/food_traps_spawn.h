// food_traps_spawn.h - thins out the level's food and trap pickups at random when it starts.
#pragma once
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace gh {

class FoodTrapsSpawn : public Behaviour {
public:
    std::vector<ObjectRef> foodItems;
    std::vector<ObjectRef> trapItems;

    static void Describe(TypeBuilder<FoodTrapsSpawn>& t);
    uint8_t Steps() const override { return 0; }
    void OnStart() override;

    // Deactivates up to half of the list (rounded up), by independent draws.
    static void ThinOut(std::vector<ObjectRef>& items);
};

}  // namespace gh
