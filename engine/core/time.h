// time.h - game time, unscaled time, the time scale and the frame counter.
#pragma once
#include <cstdint>

namespace gh {

struct Time {
    float scale = 1.0f;          // 0 stops physics steps, waits, delayed and repeating calls
    float delta = 0.0f;          // scaled time of this frame
    float unscaledDelta = 0.0f;  // real (or fixed headless) time of this frame
    float fixedDelta = 0.02f;    // one physics step
    double time = 0.0;           // game time since start (scaled)
    double unscaledTime = 0.0;   // time since start, ignoring the scale
    int64_t frame = 0;           // frames begun since start
    bool inFixedStep = false;    // true while fixed steps run (delta reads fixedDelta then)
};

// The running engine's clock; game code reads it, the engine writes it.
Time& GameTime();

}  // namespace gh
