// clip_decode.cpp - WAV (SDL) and OGG Vorbis (stb_vorbis) to float stereo at the mix rate.
// SDL's audio stream does the format, channel and rate conversion for both.
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/clip.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace gh {

namespace {

// Turns the bytes of a sound file into an AudioClip, and reads clips that were left encoded back
// in pieces. The leading bytes pick the WAV or the Ogg path; both end in samples at kMixRate with
// one or two channels, passing through ConvertToMix only when the source is in another format. Ogg
// data has its pages checked before the decoder sees it, and a long or specially requested stream
// is kept as bytes together with the decoder memory it needs. ClipStream later uses that figure to
// size its arena, and must be opened on a clip before Seek or Read have any effect.
bool IsOgg(const unsigned char* d, size_t n) { return n >= 4 && std::memcmp(d, "OggS", 4) == 0; }
// Twelve bytes cover the RIFF tag, a size field that is not looked at, and the WAVE tag at offset
// 8. The length is tested first, so short input is not read past its end.
bool IsWav(const unsigned char* d, size_t n) {
    return n >= 12 && (std::memcmp(d, "RIFF", 4) == 0 || std::memcmp(d, "RIFX", 4) == 0) &&
           std::memcmp(d + 8, "WAVE", 4) == 0;
}

const char* VorbisErrorText(int e) {
    switch (e) {
        case VORBIS_outofmem: return "out of memory";
        case VORBIS_unexpected_eof: return "file ends early";
        case VORBIS_missing_capture_pattern: return "broken Ogg page (no capture pattern)";
        case VORBIS_invalid_stream_structure_version: return "unsupported Ogg stream version";
        case VORBIS_invalid_setup: return "broken Vorbis setup header";
        case VORBIS_invalid_stream: return "not a Vorbis stream";
        case VORBIS_invalid_first_page: return "broken first Ogg page";
        case VORBIS_bad_packet_type: return "unexpected Vorbis packet";
        case VORBIS_cant_find_last_page: return "cannot find the last Ogg page";
        case VORBIS_seek_failed: return "seek failed";
        case VORBIS_ogg_skeleton_not_supported: return "Ogg skeleton streams are not supported";
        case VORBIS_incorrect_stream_serial_number: return "mixed Ogg streams";
        case VORBIS_feature_not_supported: return "uses a Vorbis feature that is not supported (floor 0)";
        default: return "unreadable Vorbis data";
    }
}

// The decoder trusts what it reads, so every Ogg page's checksum is verified first: a damaged
// or cut file is refused here with the place of the damage.
bool CheckOggPages(const unsigned char* d, size_t n, std::string& why) {
    // The table is built once, on the first call, for Ogg's CRC-32, which takes the highest bit
    // first. For i = 1 the bit moves up seven times to 0x80000000, and the eighth shift drops it
    // and leaves the polynomial, so t[1] is 0x04C11DB7.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    size_t at = 0;
    int pages = 0;
    while (at < n) {
        // A page header has 27 fixed bytes, the last being the segment count. Comparing against n
        // - at, which cannot wrap since at < n, avoids sums that might. Each break leaves at < n,
        // which is reported after the loop.
        if (n - at < 27 || std::memcmp(d + at, "OggS", 4) != 0) break;
        const size_t segments = d[at + 26];
        if (n - at < 27 + segments) break;
        size_t body = 0;
        // The segment table holds one length byte per segment. Two segments of 255 and 10 give a
        // body of 265 and a page of 27 + 2 + 265 = 294 bytes.
        for (size_t i = 0; i < segments; ++i) body += d[at + 27 + i];
        const size_t length = 27 + segments + body;
        if (n - at < length) break;
        uint32_t crc = 0;
        for (size_t i = 0; i < length; ++i) {
            // The checksum was computed with its own four bytes taken as zero, so they must count
            // as zero here too.
            const unsigned char byte = (i >= 22 && i < 26) ? 0 : d[at + i];
            crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
        }
        const uint32_t stored = uint32_t(d[at + 22]) | uint32_t(d[at + 23]) << 8 | uint32_t(d[at + 24]) << 16 |
                                uint32_t(d[at + 25]) << 24;
        if (crc != stored) {
            why = "broken OGG Vorbis: damaged Ogg page at byte " + std::to_string(at) + " (checksum mismatch)";
            return false;
        }
        at += length;
        ++pages;
    }
    // Here at is the start of the first page that could not be taken whole, which is the position
    // the message gives.
    if (at < n) {
        why = "broken OGG Vorbis: " + std::string(pages < 3 ? "file ends or breaks" : "data breaks off") +
              " at byte " + std::to_string(at) + " of " + std::to_string(n);
        return false;
    }
    return true;
}

// Converts interleaved source samples to float at the mix rate: mono stays mono, two or more
// channels become stereo.
bool ConvertToMix(SDL_AudioFormat format, int channels, int rate, const void* data, size_t bytes,
                  std::vector<float>& out, int& outChannels, std::string& why) {
    // The comma operator sets the reason and then yields false, so refusal fits in one return. The
    // limits also keep the channel count within Uint8 and the rate away from zero, by which the
    // frame count is divided below.
    if (channels < 1 || channels > 8) return why = "has " + std::to_string(channels) + " channels", false;
    if (rate < 1000 || rate > 384000) return why = "has a sample rate of " + std::to_string(rate) + " Hz", false;
    outChannels = channels == 1 ? 1 : 2;
    SDL_AudioStream* stream = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_F32SYS, Uint8(outChannels), kMixRate);
    if (!stream) return why = std::string("cannot be converted: ") + SDL_GetError(), false;
    // SDL holds back the resampler's last input frames even on a flush: feed silence behind the
    // sound and cut the result to the length the sound has at the mix rate.
    const size_t frameBytes = size_t(SDL_AUDIO_BITSIZE(format) / 8) * size_t(channels);
    // Integer division drops an incomplete frame at the end of the data.
    const size_t inFrames = bytes / frameBytes;
    // Example: 22050 frames at 44100 Hz become 24000 frames at 48000 Hz.
    const size_t outFrames = size_t(std::llround(double(inFrames) * kMixRate / rate));
    // Silence is the midpoint 0x80 in unsigned 8-bit samples and zero in signed or float ones.
    std::vector<unsigned char> tail(frameBytes * 4096, format == AUDIO_U8 ? 0x80 : 0);
    bool ok = SDL_AudioStreamPut(stream, data, int(inFrames * frameBytes)) == 0 &&
              SDL_AudioStreamPut(stream, tail.data(), int(tail.size())) == 0 && SDL_AudioStreamFlush(stream) == 0;
    out.clear();
    out.reserve((outFrames + 8192) * size_t(outChannels));
    float chunk[4096];
    while (ok) {
        // SDL counts bytes here, not floats; zero means the stream is drained and a negative value
        // is an error.
        const int got = SDL_AudioStreamGet(stream, chunk, int(sizeof chunk));
        if (got < 0) ok = false;
        if (got <= 0) break;
        out.insert(out.end(), chunk, chunk + size_t(got) / sizeof(float));
    }
    // Setting SDL's error text lets this case share the message built below with real SDL
    // failures.
    if (ok && out.size() < outFrames * size_t(outChannels)) ok = false, SDL_SetError("resampler gave too few frames");
    // Cuts off what the silent tail added, leaving exactly the computed length.
    if (ok) out.resize(outFrames * size_t(outChannels));
    if (!ok) why = std::string("cannot be converted: ") + SDL_GetError();
    SDL_FreeAudioStream(stream);
    return ok;
}

bool DecodeWav(const unsigned char* data, size_t size, std::vector<float>& out, int& channels, std::string& why) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    if (!rw) return why = SDL_GetError(), false;
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The argument 1 makes SDL close rw even when loading fails, so there is nothing to free on
    // that return. On success the buffer belongs to SDL and goes back through SDL_FreeWAV.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return why = std::string("broken WAV: ") + SDL_GetError(), false;
    bool ok;
    if (spec.format == AUDIO_F32SYS && spec.freq == kMixRate && spec.channels <= 2) {
        // Already the mixer's own format: copied as it is.
        const float* f = reinterpret_cast<const float*>(buffer);
        out.assign(f, f + length / sizeof(float));
        channels = spec.channels;
        ok = true;
    } else {
        ok = ConvertToMix(spec.format, spec.channels, int(spec.freq), buffer, length, out, channels, why);
    }
    SDL_FreeWAV(buffer);
    return ok;
}

// The decoder's memory for a stream: what its headers ask for, with a little room.
int DecoderBytesOf(const stb_vorbis_info& info) {
    return int(info.setup_memory_required + info.setup_temp_memory_required + info.temp_memory_required) + 16384;
}

bool DecodeOgg(const unsigned char* data, size_t size, std::vector<float>& out, int& channels,
               std::shared_ptr<AudioClip>& encoded, std::string& why, bool keepEncoded = false) {
    if (!CheckOggPages(data, size, why)) return false;
    int err = 0;
    // All of the decoder's memory comes from this arena, so a broken header asking for
    // gigabytes fails as "out of memory" instead of reaching the system allocator.
    std::vector<char> arena(size_t(4) << 20);
    // Given a buffer, stb_vorbis allocates only from it. The decoder therefore lives inside the
    // arena, which must stay in place until the stream is closed.
    stb_vorbis_alloc alloc{arena.data(), int(arena.size())};
    stb_vorbis* v = stb_vorbis_open_memory(data, int(size), &err, &alloc);
    if (!v) return why = std::string("broken OGG Vorbis: ") + VorbisErrorText(err), false;
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const int fileChannels = info.channels;
    const unsigned total = stb_vorbis_stream_length_in_samples(v);
    // The claimed length must stay below 64 frames per byte of file: 1000 bytes may claim up to
    // 63999. An implausible length only rules out streaming and the reservation below; decoding
    // still goes ahead.
    const bool plausible = total > 0 && size_t(total) < size * 64;
    // Long sounds at the mix rate stay encoded: a level does not wait for its music.
    if (plausible && int(info.sample_rate) == kMixRate && fileChannels <= 2 &&
        (keepEncoded || float(total) >= kStreamFromSeconds * float(kMixRate))) {
        // The length threshold is 8 s * 48000 = 384000 frames. keepEncoded waives that, but not
        // the rate, channel or plausibility tests.
        const int needs = DecoderBytesOf(info);
        stb_vorbis_close(v);
        // The bytes are copied, so the clip does not depend on the caller's buffer.
        encoded = AudioClip::Encoded(std::vector<unsigned char>(data, data + size), fileChannels, int(total), needs);
        return true;
    }
    std::vector<float> pcm;
    // The length comes from the file's last page: trust it only as far as the bytes could hold.
    if (plausible) pcm.reserve(size_t(total) * size_t(fileChannels));
    float chunk[4096];
    // The decoder takes the buffer size in floats and returns frames. Rounding down to whole
    // frames gives 1365 * 3 = 4095 floats for three channels.
    const int perCall = (4096 / fileChannels) * fileChannels;
    for (;;) {
        const int frames = stb_vorbis_get_samples_float_interleaved(v, fileChannels, chunk, perCall);
        if (frames <= 0) break;
        pcm.insert(pcm.end(), chunk, chunk + size_t(frames) * size_t(fileChannels));
    }
    const int decodeError = stb_vorbis_get_error(v);
    stb_vorbis_close(v);
    // An error counts only when nothing was decoded; sound that came out before it is kept.
    if (pcm.empty() && decodeError != VORBIS__no_error)
        return why = std::string("broken OGG Vorbis: ") + VorbisErrorText(decodeError), false;
    if (int(info.sample_rate) == kMixRate && fileChannels <= 2) {
        out = std::move(pcm);  // the mixer's own format already
        channels = fileChannels;
        return true;
    }
    return ConvertToMix(AUDIO_F32SYS, fileChannels, int(info.sample_rate), pcm.data(), pcm.size() * sizeof(float), out,
                        channels, why);
}

}  // namespace

// The content decides the decoder; the name is used only in messages. A WAV or a short Ogg file
// comes back as samples, a long one may come back encoded.
std::shared_ptr<AudioClip> DecodeAudioClip(const unsigned char* data, size_t size, std::string_view name,
                                           std::string& error) {
    std::vector<float> samples;
    std::shared_ptr<AudioClip> encoded;
    int channels = 2;
    std::string why;
    bool ok = false;
    if (IsOgg(data, size)) ok = DecodeOgg(data, size, samples, channels, encoded, why);
    else if (IsWav(data, size)) ok = DecodeWav(data, size, samples, channels, why);
    else why = size == 0 ? "file is empty" : "neither a WAV nor an OGG Vorbis file";
    // An encoded clip leaves samples empty on purpose, so emptiness is an error only without one.
    if (ok && !encoded && samples.empty()) ok = false, why = "holds no sound";
    if (!ok) {
        error = "audio clip '" + std::string(name) + "': " + why;
        return nullptr;
    }
    if (encoded) return encoded;
    return std::make_shared<AudioClip>(channels, std::move(samples));
}

std::shared_ptr<AudioClip> OpenEncodedClip(const unsigned char* data, size_t size, std::string_view name,
                                           std::string& error) {
    // Bytes that are not Ogg return null without touching error, which tells the caller that this
    // is no failure to report.
    if (!IsOgg(data, size)) return nullptr;
    std::vector<float> samples;
    std::shared_ptr<AudioClip> encoded;
    int channels = 2;
    std::string why;
    if (!DecodeOgg(data, size, samples, channels, encoded, why, true)) {
        error = "audio clip '" + std::string(name) + "': " + why;
        return nullptr;
    }
    // Null when DecodeOgg decoded the sound into samples instead, because its rate, channels or
    // claimed length ruled out streaming. Those samples are dropped and error stays untouched.
    return encoded;
}

std::shared_ptr<AudioClip> AudioClip::Encoded(std::vector<unsigned char> vorbis, int channels, int frames,
                                              int decoderBytes) {
    auto clip = std::make_shared<AudioClip>();
    clip->vorbis_ = std::move(vorbis);
    clip->channels_ = channels == 1 ? 1 : 2;
    clip->frames_ = frames;
    clip->decoderBytes_ = decoderBytes;
    return clip;
}

// --- ClipStream -------------------------------------------------------------------------------

struct ClipStream::Impl {
    // Holds the open decoder itself, so it may be reallocated only while none is open.
    std::vector<char> arena;
    stb_vorbis* decoder = nullptr;
    // Not owned: the decoder reads the clip's bytes in place, so whoever opens the stream must
    // keep the clip alive until Close.
    const AudioClip* clip = nullptr;
};

ClipStream::ClipStream() : impl_(std::make_unique<Impl>()) {}
ClipStream::~ClipStream() { Close(); }

// Closing comes first because growing the arena would pull the memory from under an open decoder.
// The arena never shrinks, so a smaller clip after a larger one needs no allocation. Returns false
// for a clip that already holds samples, leaving the stream closed.
bool ClipStream::Open(const AudioClip& clip) {
    Close();
    if (!clip.IsEncoded()) return false;
    if (impl_->arena.size() < size_t(clip.DecoderBytes())) impl_->arena.assign(size_t(clip.DecoderBytes()), 0);
    stb_vorbis_alloc alloc{impl_->arena.data(), int(impl_->arena.size())};
    int err = 0;
    impl_->decoder = stb_vorbis_open_memory(clip.Vorbis().data(), int(clip.Vorbis().size()), &err, &alloc);
    impl_->clip = impl_->decoder ? &clip : nullptr;
    return impl_->decoder != nullptr;
}

// Clearing both pointers makes a second call do nothing and turns Seek and Read into no-ops. The
// arena is kept for the next Open.
void ClipStream::Close() {
    if (impl_->decoder) stb_vorbis_close(impl_->decoder);
    impl_->decoder = nullptr;
    impl_->clip = nullptr;
}

void ClipStream::Seek(int frame) {
    if (!impl_->decoder) return;
    if (frame <= 0) stb_vorbis_seek_start(impl_->decoder);
    else stb_vorbis_seek(impl_->decoder, unsigned(frame));
}

int ClipStream::Read(float* out, int frames, bool loop) {
    if (!impl_->decoder) return 0;
    const int channels = impl_->clip->Channels();
    int done = 0;
    bool wrapped = false;
    while (done < frames) {
        // The count passed in is floats while the result is frames, hence the factor of channels
        // on the way in only.
        const int got = stb_vorbis_get_samples_float_interleaved(impl_->decoder, channels, out + size_t(done) * channels,
                                                                 (frames - done) * channels);
        if (got > 0) {
            done += got;
            // Cleared whenever frames arrive, so a short loop may go round many times in one call:
            // a 100-frame clip fills 512 frames with five returns to its start. Only two empty
            // reads in a row end the loop.
            wrapped = false;
            continue;
        }
        // At the end: once round to the start, unless that gave nothing either.
        if (!loop || wrapped) break;
        stb_vorbis_seek_start(impl_->decoder);
        wrapped = true;
    }
    return done;
}

}  // namespace gh
