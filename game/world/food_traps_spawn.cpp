#include "game/world/food_traps_spawn.h"

#include "engine/core/random.h"

namespace gh {

GH_REGISTER_TYPE(FoodTrapsSpawn);

void FoodTrapsSpawn::Describe(TypeBuilder<FoodTrapsSpawn>& t) {
    t.Field("foodItems", &FoodTrapsSpawn::foodItems).Field("trapItems", &FoodTrapsSpawn::trapItems);
}

void FoodTrapsSpawn::OnStart() {
    ThinOut(foodItems);
    ThinOut(trapItems);
}

// ceil(n / 2) independent draws; a repeated index or an already inactive item removes nothing.
void FoodTrapsSpawn::ThinOut(std::vector<ObjectRef>& items) {
    const int n = int(items.size());
    for (int i = 0; float(i) < float(n) * 0.5f; ++i) {
        Object* item = items[size_t(RandomInt(n))].get();
        if (item && item->ActiveSelf()) item->SetActive(false);
    }
}

}  // namespace gh
