// mixer.cpp - voice pool and the mix loop.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/clip.h"

namespace gh {

namespace {

uint32_t MakeId(int slot, uint16_t generation) { return (uint32_t(generation) << 8) | uint32_t(slot + 1); }

// Loud moments (a shriek over the music and steps) bend softly into full scale instead of
// clipping hard; everything below the knee passes untouched.
constexpr float kKnee = 0.75f;
float SoftLimit(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return x < 0 ? -y : y;
}

}  // namespace

uint32_t Mixer::Start(std::shared_ptr<const AudioClip> clip, const VoiceStart& start) {
    if (!clip || clip->Frames() == 0) return 0;
    int slot = -1;
    for (int i = 0; i < kVoices; ++i)
        if (!voices_[i].active) {
            slot = i;
            break;
        }
    if (slot < 0) {
        // Take over the oldest one-shot-like voice; a looping bed is worth more than a footstep.
        uint64_t oldest = UINT64_MAX;
        for (int i = 0; i < kVoices; ++i)
            if (!voices_[i].loop && voices_[i].order < oldest) oldest = voices_[i].order, slot = i;
        if (slot < 0) return 0;
        ++stolen_;
    }
    Voice& v = voices_[slot];
    v.clip = std::move(clip);
    v.position = 0;
    v.pitch = start.pitch;
    v.gainLeft = v.appliedLeft = start.gainLeft;
    v.gainRight = v.appliedRight = start.gainRight;
    v.volumeScale = start.volumeScale;
    v.owner = start.owner;
    v.order = nextOrder_++;
    v.generation = uint16_t(v.generation + 1);
    if (v.generation == 0) v.generation = 1;
    v.active = true;
    v.paused = false;
    v.loop = start.loop;
    v.isMain = start.isMain;
    return MakeId(slot, v.generation);
}

Mixer::Voice* Mixer::Find(uint32_t id) {
    return const_cast<Voice*>(static_cast<const Mixer*>(this)->Find(id));
}

const Mixer::Voice* Mixer::Find(uint32_t id) const {
    const int slot = int(id & 0xFFu) - 1;
    if (slot < 0 || slot >= kVoices) return nullptr;
    const Voice& v = voices_[slot];
    return v.active && v.generation == uint16_t(id >> 8) ? &v : nullptr;
}

void Mixer::Stop(uint32_t id) {
    if (Voice* v = Find(id)) {
        v->active = false;
        v->clip.reset();
        v->owner = nullptr;
    }
}

void Mixer::StopAllOf(const void* owner) {
    for (Voice& v : voices_)
        if (v.active && v.owner == owner) {
            v.active = false;
            v.clip.reset();
            v.owner = nullptr;
        }
}

void Mixer::SetPausedAllOf(const void* owner, bool paused) {
    for (Voice& v : voices_)
        if (v.active && v.owner == owner) v.paused = paused;
}

void Mixer::StopAll() {
    for (Voice& v : voices_) {
        v.active = false;
        v.clip.reset();
        v.owner = nullptr;
    }
}

int Mixer::ActiveCount() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.active ? 1 : 0;
    return n;
}

void Mixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    if (out) std::fill(out, out + size_t(frames) * 2, 0.0f);
    const float invFrames = 1.0f / float(frames);

    for (Voice& v : voices_) {
        if (!v.active || v.paused) continue;
        const float* s = v.clip->Samples();
        const int n = v.clip->Frames();
        const double length = double(n);
        const double step = double(v.pitch);
        double pos = v.position;
        bool ended = false;

        if (!out) {
            pos += step * frames;
            if (pos >= length) {
                if (v.loop) pos = std::fmod(pos, length);
                else ended = true;
            }
        } else {
            const float dl = (v.gainLeft - v.appliedLeft) * invFrames;
            const float dr = (v.gainRight - v.appliedRight) * invFrames;
            float gl = v.appliedLeft, gr = v.appliedRight;
            for (int i = 0; i < frames; ++i) {
                const int i0 = int(pos);
                const float frac = float(pos - double(i0));
                float l = s[2 * i0], r = s[2 * i0 + 1];
                if (frac > 0.0f) {
                    int i1 = i0 + 1;
                    if (i1 >= n) i1 = v.loop ? 0 : -1;
                    const float l1 = i1 >= 0 ? s[2 * i1] : 0.0f;
                    const float r1 = i1 >= 0 ? s[2 * i1 + 1] : 0.0f;
                    l += (l1 - l) * frac;
                    r += (r1 - r) * frac;
                }
                // Step first so the block's last frame sits exactly on the new gain.
                gl += dl;
                gr += dr;
                out[2 * i] += l * gl;
                out[2 * i + 1] += r * gr;
                pos += step;
                if (pos >= length) {
                    if (v.loop) {
                        pos = std::fmod(pos, length);
                    } else {
                        ended = true;
                        break;
                    }
                }
            }
        }
        v.appliedLeft = v.gainLeft;
        v.appliedRight = v.gainRight;
        v.position = pos;
        if (ended) {
            v.active = false;
            v.clip.reset();
            v.owner = nullptr;
        }
    }

    if (out) {
        const float dm = (masterTarget_ - masterApplied_) * invFrames;
        float m = masterApplied_;
        for (int i = 0; i < frames; ++i) {
            m += dm;
            out[2 * i] = SoftLimit(out[2 * i] * m);
            out[2 * i + 1] = SoftLimit(out[2 * i + 1] * m);
        }
    }
    masterApplied_ = masterTarget_;
}

}  // namespace gh
