// Any bytes given as a settings file: parsing is strict and a parsed file writes back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gh::PersistentStore store;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (store.Parse(text)) {
        std::string once = store.Serialize();
        gh::PersistentStore again;
        if (!again.Parse(once) || again.Serialize() != once) std::abort();
    }
    return 0;
}
