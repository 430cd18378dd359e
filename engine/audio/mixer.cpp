// mixer.cpp - voice pool, the buses, the room reverb and the master limiter.
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/clip.h"

namespace gh {

namespace {

// Mixes a fixed pool of voices into stereo output. Start claims a slot and returns an id made of
// the slot plus one and a generation, so 0 can mean no voice and an old id stops matching once its
// slot is reused. Render splits a request into blocks; RenderBlock has MixVoice add each sounding
// voice to its bus and to a mono reverb send, then joins buses, reverb, master gain and limiter.
// Gains set from outside are targets, reached by a ramp across a whole Render call. Encoded clips
// are read through a per-slot window that FillStream keeps ahead of the voice.
uint32_t MakeId(int slot, uint16_t generation) { return (uint32_t(generation) << 8) | uint32_t(slot + 1); }

// Music and ambience under a stinger: about -12 dB, pulled down fast and let back slowly.
constexpr float kDuckDepth = 0.25f;
// Step per frame for a full change of 1 in 2880 frames. The way from 1 to 0.25 therefore takes
// 2160 frames, or 45 ms, and the way back at the release step 32400 frames, or 675 ms.
constexpr float kDuckAttack = 1.0f / (0.06f * kMixRate);
constexpr float kDuckRelease = 1.0f / (0.9f * kMixRate);
// The limiter holds the master just under full scale without delaying the sound: down at once
// on a peak, held there for 50 ms (so a low note is not flattened cycle by cycle), then back up
// over about 150 ms. A soft knee past the ceiling rounds what the first peak frame leaves.
constexpr float kLimitCeiling = 0.891f;  // -1 dBFS
// 2400 frames at 48000 Hz.
constexpr int kLimitHold = kMixRate / 20;
// Share of the remaining distance covered per frame; after 0.15 s, or 7200 frames, about 63% of
// the way is done.
const float kLimitRelease = 1.0f - std::exp(-1.0f / (0.15f * kMixRate));
constexpr float kKnee = 0.93f;
float SoftLimit(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float y = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return x < 0 ? -y : y;
}

// A small stereo room: parallel damped combs into series all-passes (a classic design), the
// right channel's delays a little longer than the left's so the tail is wide.
constexpr int kCombs = 4, kAllpasses = 2, kSpread = 23;
// Lengths in samples at 44.1 kHz, all different so that the echoes do not pile up on one period.
// The first becomes 1557 * 48000 / 44100 = 1694 on the left and, with the spread, 1719 on the
// right.
constexpr int kCombLength[kCombs] = {1557, 1617, 1491, 1422};
constexpr int kAllpassLength[kAllpasses] = {556, 441};

}  // namespace

// --- the reverb -------------------------------------------------------------------------------

struct Mixer::Reverb {
    // A circular line: the sample at the index is the oldest one, read first and then overwritten,
    // so the delay equals the line's length.
    struct Delay {
        std::vector<float> line;
        int at = 0;
        float store = 0;  // comb damping state
    };
    Delay comb[2][kCombs];
    Delay allpass[2][kAllpasses];
    float wet = 0, wetTarget = 0;
    float feedback = 0.7f, feedbackTarget = 0.7f;
    float damp = 0.3f;

    Reverb() {
        for (int c = 0; c < 2; ++c) {
            // Delays scaled from 44.1 kHz to the mix rate.
            for (int i = 0; i < kCombs; ++i) comb[c][i].line.assign(size_t((kCombLength[i] + c * kSpread) * kMixRate / 44100), 0);
            for (int i = 0; i < kAllpasses; ++i)
                allpass[c][i].line.assign(size_t((kAllpassLength[i] + c * kSpread) * kMixRate / 44100), 0);
        }
    }

    // Mono send in, stereo wet added to out.
    void Process(const float* send, float* out, int frames) {
        // Both values glide to their targets within this call, which avoids clicks when the room
        // changes. The division needs frames above zero; Render returns early otherwise.
        const float wetStep = (wetTarget - wet) / float(frames);
        const float fbStep = (feedbackTarget - feedback) / float(frames);
        for (int i = 0; i < frames; ++i) {
            wet += wetStep;
            feedback += fbStep;
            const float in = send[i] * 0.17f;
            for (int c = 0; c < 2; ++c) {
                float acc = 0;
                for (Delay& d : comb[c]) {
                    const float y = d.line[size_t(d.at)];
                    // A one-pole low-pass inside the feedback loop, so high tones fade sooner than
                    // low ones with each round.
                    d.store = y * (1.0f - damp) + d.store * damp;
                    d.line[size_t(d.at)] = in + d.store * feedback;
                    if (++d.at == int(d.line.size())) d.at = 0;
                    acc += y;
                }
                for (Delay& d : allpass[c]) {
                    const float b = d.line[size_t(d.at)];
                    // The all-pass stage spreads the echoes in time while leaving the balance of
                    // frequencies even; its output is the delayed value minus the input.
                    d.line[size_t(d.at)] = acc + b * 0.5f;
                    if (++d.at == int(d.line.size())) d.at = 0;
                    acc = b - acc;
                }
                out[2 * i + c] += acc * wet;
            }
        }
    }
};

// --- encoded clips ----------------------------------------------------------------------------

// A window of decoded frames of an encoded clip, counted on from the voice's start.
struct Mixer::Stream {
    ClipStream decoder;
    std::vector<float> window;  // interleaved, the clip's channels
    int64_t start = 0;          // frame index of window[0]
    int count = 0;
    bool needSeek = false;      // the voice moved on without decoding (nothing was listening)
    // At pitch 8, the top of the range given for AudioSource, a full block walks over 8 *
    // kMaxBlock frames; the spare 16 leave room for the interpolation neighbour.
    static constexpr int kCapacity = 8 * kMaxBlock + 16;
};

// Makes the window start at or before fromPos and reach lastIndex, as far as its capacity allows.
// Both count on from the voice's start and do not wrap when the clip loops.
bool Mixer::FillStream(int slot, double fromPos, int lastIndex) {
    Voice& v = voices_[slot];
    Stream& st = *streams_[slot];
    const int ch = v.clip->Channels();
    const int64_t first = int64_t(fromPos);
    if (st.needSeek || first < st.start || first > st.start + st.count) {
        // Only the decoder needs the place within the clip: running frame 250 of a looping
        // 100-frame clip seeks to 50, while the window's start stays 250.
        st.decoder.Seek(int(std::fmod(double(first), double(v.clip->Frames()))));
        st.start = first;
        st.count = 0;
        st.needSeek = false;
    }
    if (int64_t(lastIndex) < st.start + st.count) return true;
    // Keep what is still ahead, then decode behind it.
    const int drop = int(first - st.start);
    // With start 100, count 50 and first 130, 30 frames are dropped, 20 move to the front and
    // start becomes 130. Copying towards the front is valid for std::copy although the ranges may
    // overlap.
    if (drop > 0) {
        std::copy(st.window.begin() + size_t(drop) * ch, st.window.begin() + size_t(st.count) * ch, st.window.begin());
        st.count -= drop;
        st.start = first;
    }
    // Continuing that example with lastIndex 170, the window needs 41 frames and holds 20, so 21
    // are decoded.
    const int want = std::min(Stream::kCapacity, int(lastIndex - st.start) + 1) - st.count;
    if (want > 0) {
        const int got = st.decoder.Read(st.window.data() + size_t(st.count) * ch, want, v.loop);
        // Past the end of a clip that does not loop the window is filled with silence, so
        // interpolation finds zeros there and count covers what was wanted.
        std::fill(st.window.begin() + size_t(st.count + got) * ch, st.window.begin() + size_t(st.count + want) * ch, 0.0f);
        st.count += want;
    }
    return true;
}

// --- voices -----------------------------------------------------------------------------------

Mixer::Mixer() : reverb_(std::make_unique<Reverb>()) {
    for (auto& b : busBuffers_) b.assign(size_t(kMaxBlock) * 2, 0.0f);
    send_.assign(size_t(kMaxBlock), 0.0f);
}

Mixer::~Mixer() = default;

// Returns 0 when the clip is empty, when its decoder cannot be opened, or when the pool is full of
// looping voices. The gains in start apply from the first frame.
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
        // A smaller order means an earlier start, so this finds the oldest voice that does not
        // loop.
        for (int i = 0; i < kVoices; ++i)
            if (!voices_[i].loop && voices_[i].order < oldest) oldest = voices_[i].order, slot = i;
        if (slot < 0) return 0;
        ++stolen_;
    }
    if (clip->IsEncoded()) {
        // A slot's stream is made on first need and then kept. Its window is sized for two
        // channels, so a mono or a stereo clip fits.
        if (!streams_[slot]) {
            streams_[slot] = std::make_unique<Stream>();
            streams_[slot]->window.assign(size_t(Stream::kCapacity) * 2, 0.0f);
        }
        Stream& st = *streams_[slot];
        if (!st.decoder.Open(*clip)) return 0;
        st.start = 0;
        st.count = 0;
        st.needSeek = false;
    }
    Voice& v = voices_[slot];
    // The voice's shared pointer keeps the clip alive while the decoder reads its bytes. It
    // replaces the old one only after Open has closed the slot's previous decoder.
    v.clip = std::move(clip);
    v.position = 0;
    v.pitch = start.pitch;
    // Applied and target gains start equal, so a new sound does not ramp from what the slot's last
    // voice left behind.
    v.gainLeft = v.appliedLeft = start.gainLeft;
    v.gainRight = v.appliedRight = start.gainRight;
    v.reverbSend = v.appliedSend = start.reverbSend;
    v.lowpass = v.appliedLowpass = start.lowpass;
    v.filterState[0] = v.filterState[1] = 0;
    v.volumeScale = start.volumeScale;
    v.owner = start.owner;
    v.order = nextOrder_++;
    // A new generation makes ids handed out earlier for this slot fail in Find. After 65535 the
    // counter wraps to 0 and is moved on to 1.
    v.generation = uint16_t(v.generation + 1);
    if (v.generation == 0) v.generation = 1;
    v.bus = start.bus;
    v.ducks = start.ducks;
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
    // Undoes MakeId: 0x0503 is slot 2, generation 5. An id of 0 gives slot -1 and so null.
    const int slot = int(id & 0xFFu) - 1;
    if (slot < 0 || slot >= kVoices) return nullptr;
    const Voice& v = voices_[slot];
    return v.active && v.generation == uint16_t(id >> 8) ? &v : nullptr;
}

// An encoded clip's position keeps growing across loops and is folded here; a decoded clip's
// position is already wrapped while mixing.
double Mixer::PositionInClip(const Voice& v) const {
    if (v.clip && v.clip->IsEncoded() && v.clip->Frames() > 0) return std::fmod(v.position, double(v.clip->Frames()));
    return v.position;
}

// The slot comes from the address, so v must be an element of voices_. The generation is left for
// Start to advance, and the stream object stays for the slot's next encoded clip.
void Mixer::Free(Voice& v) {
    v.active = false;
    v.clip.reset();
    v.owner = nullptr;
    const int slot = int(&v - voices_);
    if (streams_[slot]) streams_[slot]->decoder.Close();
}

void Mixer::Stop(uint32_t id) {
    if (Voice* v = Find(id)) Free(*v);
}

void Mixer::StopAllOf(const void* owner) {
    for (Voice& v : voices_)
        if (v.active && v.owner == owner) Free(v);
}

// A paused voice keeps its slot and position and still counts in ActiveCount; rendering just
// passes over it.
void Mixer::SetPausedAllOf(const void* owner, bool paused) {
    for (Voice& v : voices_)
        if (v.active && v.owner == owner) v.paused = paused;
}

void Mixer::StopAll() {
    for (Voice& v : voices_)
        if (v.active) Free(v);
}

int Mixer::ActiveCount() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.active ? 1 : 0;
    return n;
}

// Sets targets only; the next rendered block glides to them. Decay 0 to 1 maps to a feedback of
// 0.62 to 0.92, for example 0.5 to 0.77, and staying below 1 is what lets the tail die away.
void Mixer::SetReverb(float wet, float decay) {
    reverb_->wetTarget = std::clamp(wet, 0.0f, 1.0f);
    reverb_->feedbackTarget = 0.62f + 0.3f * std::clamp(decay, 0.0f, 1.0f);
}

// --- the mix ----------------------------------------------------------------------------------

// One voice into its bus for frames, the gain ramp running from fraction t0 to t1 of the way.
void Mixer::MixVoice(int slot, float* bus, int frames, float t0, float t1) {
    Voice& v = voices_[slot];
    const AudioClip& clip = *v.clip;
    const bool encoded = clip.IsEncoded();
    const int ch = clip.Channels();
    const double step = double(v.pitch);
    double pos = v.position;
    bool ended = false;

    const float* s;
    int64_t base = 0;
    int n;
    if (encoded) {
        // The 2 covers the neighbour that interpolation reads. From 10.5 at pitch 1.5, four frames
        // read up to 15 and its neighbour 16, and the window is asked for up to 18.
        FillStream(slot, pos, int(pos + step * frames) + 2);
        const Stream& st = *streams_[slot];
        s = st.window.data();
        // Index of s[0] in the voice's running count; it stays 0 for a decoded clip, whose samples
        // are indexed directly.
        base = st.start;
        n = st.count;
    } else {
        s = clip.Samples();
        n = clip.Frames();
    }
    const double length = double(clip.Frames());

    const float dt = (t1 - t0) / float(frames);
    float t = t0;
    const float gl0 = v.appliedLeft, gr0 = v.appliedRight, gs0 = v.appliedSend, lp0 = v.appliedLowpass;
    const float dgl = v.gainLeft - gl0, dgr = v.gainRight - gr0, dgs = v.reverbSend - gs0, dlp = v.lowpass - lp0;
    // A coefficient of 1 lets the sound through unchanged, so the filter is skipped only when both
    // ends of the ramp are practically there.
    const bool filtered = v.lowpass < 0.999f || v.appliedLowpass < 0.999f;
    float fl = v.filterState[0], fr = v.filterState[1];
    float* send = send_.data();
    // One frame into the bus and the reverb send. Step first so the block's last frame sits
    // exactly on the new gain.
    auto mixFrame = [&](int i, float l, float r) {
        t += dt;
        if (filtered) {
            const float c = lp0 + dlp * t;
            fl += (l - fl) * c;
            fr += (r - fr) * c;
            l = fl;
            r = fr;
        }
        const float gl = gl0 + dgl * t, gr = gr0 + dgr * t;
        bus[2 * i] += l * gl;
        bus[2 * i + 1] += r * gr;
        // The send is the mono average after the voice's gains, so a distant voice also feeds the
        // room less.
        send[i] += (l * gl + r * gr) * 0.5f * (gs0 + dgs * t);
    };

    // The common case, a decoded clip at its own pitch on a whole frame: no interpolation and
    // no position arithmetic per frame, only the gains and the filter.
    const bool whole = step == 1.0 && pos == std::floor(pos) && !encoded;
    if (whole) {
        int i = 0;
        int at = int(pos);
        while (i < frames) {
            // Runs to the end of the block or of the clip, whichever is nearer, so the inner loop
            // needs no wrap test.
            const int run = std::min(frames - i, n - at);
            const float* src = s + size_t(at) * ch;
            // The offset ch - 1 is 0 for mono, giving both sides the same sample, and 1 for
            // stereo, giving the right one.
            for (int k = 0; k < run; ++k, ++i) mixFrame(i, src[k * ch], src[k * ch + ch - 1]);
            at += run;
            if (at >= n) {
                if (!v.loop) {
                    ended = true;
                    break;
                }
                at = 0;
            }
        }
        pos = double(at);
    }
    for (int i = 0; i < frames && !whole; ++i) {
        const int i0 = int(int64_t(pos) - base);
        const float frac = float(pos - std::floor(pos));
        int i1 = i0 + 1;
        // The last frame of a decoded clip blends into frame 0 when looping, or into silence,
        // marked by -1. An encoded clip's window already holds the frame that follows.
        if (!encoded && i1 >= n) i1 = v.loop ? 0 : -1;
        float l, r;
        if (ch == 1) {
            const float a = s[i0], b = i1 >= 0 ? s[i1] : 0.0f;
            l = r = a + (b - a) * frac;
        } else {
            const float al = s[2 * i0], ar = s[2 * i0 + 1];
            const float bl = i1 >= 0 ? s[2 * i1] : 0.0f, br = i1 >= 0 ? s[2 * i1 + 1] : 0.0f;
            l = al + (bl - al) * frac;
            r = ar + (br - ar) * frac;
        }
        mixFrame(i, l, r);
        pos += step;
        if (pos >= length) {
            // A looping encoded voice is not wrapped here, because FillStream expects a position
            // that keeps counting.
            if (encoded) {
                if (!v.loop) {
                    ended = true;
                    break;
                }
            } else if (v.loop) {
                // Keeping the overshoot holds the pitch steady across the seam: 101.5 in a
                // 100-frame clip goes on at 1.5, not 0.
                pos = std::fmod(pos, length);
            } else {
                ended = true;
                break;
            }
        }
    }
    v.filterState[0] = fl;
    v.filterState[1] = fr;
    v.position = pos;
    // Freed last, since clip and s refer to data the voice holds.
    if (ended) Free(v);
}

void Mixer::RenderBlock(float* out, int frames, float t0, float t1) {
    for (auto& b : busBuffers_) std::fill(b.begin(), b.begin() + size_t(frames) * 2, 0.0f);
    std::fill(send_.begin(), send_.begin() + frames, 0.0f);
    bool ducking = false;
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices_[i];
        if (!v.active || v.paused) continue;
        // Paused voices were skipped above, so a paused stinger lets the music come back.
        ducking = ducking || v.ducks;
        MixVoice(i, busBuffers_[int(v.bus)].data(), frames, t0, t1);
    }
    const float* fx = busBuffers_[int(AudioBus::Effects)].data();
    const float* music = busBuffers_[int(AudioBus::Music)].data();
    const float* amb = busBuffers_[int(AudioBus::Ambience)].data();
    const float gFx = busGain_[int(AudioBus::Effects)], gMusic = busGain_[int(AudioBus::Music)],
                gAmb = busGain_[int(AudioBus::Ambience)];
    const float duckTarget = ducking ? kDuckDepth : 1.0f;
    for (int i = 0; i < frames; ++i) {
        // Moves in equal steps, and max or min stops it exactly on the target. The level carries
        // over from block to block.
        duck_ = duck_ > duckTarget ? std::max(duckTarget, duck_ - kDuckAttack) : std::min(duckTarget, duck_ + kDuckRelease);
        const float under = duck_;
        out[2 * i] = fx[2 * i] * gFx + (music[2 * i] * gMusic + amb[2 * i] * gAmb) * under;
        out[2 * i + 1] = fx[2 * i + 1] * gFx + (music[2 * i + 1] * gMusic + amb[2 * i + 1] * gAmb) * under;
    }
    // The reverb joins after bus gains and ducking, so they do not touch its tail, but before the
    // master gain and the limiter, which do.
    reverb_->Process(send_.data(), out, frames);

    const float m0 = masterApplied_, dm = masterTarget_ - masterApplied_;
    const float dt = (t1 - t0) / float(frames);
    float t = t0;
    for (int i = 0; i < frames; ++i) {
        t += dt;
        const float m = m0 + dm * t;
        const float l = out[2 * i] * m, r = out[2 * i + 1] * m;
        // Both sides together, so the image does not shift.
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // A peak of 1.782 asks for a gain of 0.891 / 1.782 = 0.5.
        const float want = peak > kLimitCeiling ? kLimitCeiling / peak : 1.0f;
        if (want <= limiterGain_) {
            limiterGain_ = want;
            limiterHoldLeft_ = kLimitHold;
        } else if (limiterHoldLeft_ > 0) {
            --limiterHoldLeft_;
        } else {
            // Recovers towards what the current peak allows, not towards 1, so it does not
            // overshoot while the sound is still loud.
            limiterGain_ += (want - limiterGain_) * kLimitRelease;
        }
        out[2 * i] = SoftLimit(l * limiterGain_);
        out[2 * i + 1] = SoftLimit(r * limiterGain_);
    }
}

// A null out advances the voices without mixing; buses, reverb, ducking and limiter stand still
// meanwhile.
void Mixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    if (!out) {
        // Nobody listens: only time goes on.
        for (int i = 0; i < kVoices; ++i) {
            Voice& v = voices_[i];
            if (!v.active || v.paused) continue;
            v.position += double(v.pitch) * frames;
            const double length = double(v.clip->Frames());
            if (v.clip->IsEncoded()) {
                // The window no longer matches the position, so the next FillStream has to seek;
                // nothing is decoded until then.
                streams_[i]->needSeek = true;
                if (!v.loop && v.position >= length) Free(v);
            } else if (v.position >= length) {
                if (v.loop) v.position = std::fmod(v.position, length);
                else Free(v);
            }
        }
    } else {
        for (int done = 0; done < frames;) {
            const int n = std::min(kMaxBlock, frames - done);
            // Passes the block's share of the whole ramp: with two equal blocks, 0 to 0.5 and then
            // 0.5 to 1.
            RenderBlock(out + size_t(done) * 2, n, float(done) / float(frames), float(done + n) / float(frames));
            done += n;
        }
    }
    // Done only after the last block, because each block works out its gains from the same
    // starting values. Paused voices are included, so they resume at their latest gains without a
    // ramp.
    for (Voice& v : voices_) {
        v.appliedLeft = v.gainLeft;
        v.appliedRight = v.gainRight;
        v.appliedSend = v.reverbSend;
        v.appliedLowpass = v.lowpass;
    }
    masterApplied_ = masterTarget_;
}

}  // namespace gh
