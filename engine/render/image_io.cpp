/*
 * Moves pictures between encoded files and pixel buffers in memory, and measures how far two
 * buffers differ. Reading a file gathers its bytes and passes them to the in-memory decoder, so
 * pictures from disk and from memory end up in the same four-channel form. Reading and writing
 * report failure by an empty optional or false, with a message that starts with the name given.
 */
#include "engine/render/image_io.h"

#include <cstdlib>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace gh::render {

std::optional<Image> DecodeImage(const std::vector<unsigned char>& bytes, const std::string& file, std::string& error) {
    int w = 0, h = 0, n = 0;
    // The last argument makes stb expand every source to four channels. n still receives the
    // file's own count, so sizes below use 4 instead.
    unsigned char* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = file + ": not a readable image (" + (why ? why : "unknown format") + ")";
        return std::nullopt;
    }
    Image img;
    img.width = w;
    img.height = h;
    img.channels = 4;
    img.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return img;
}

std::optional<Image> ReadImageFile(const std::string& path, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open";
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    return DecodeImage(bytes, path, error);
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
    if (!stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                        image.width * image.channels)) {
        error = path + ": cannot write the PNG";
        return false;
    }
    return true;
}

ImageDiff CompareImages(const Image& a, const Image& b, int tolerance) {
    ImageDiff d;
    d.sameSize = a.width == b.width && a.height == b.height && a.channels == b.channels;
    // The difference fields are still zero here, so a caller must check sameSize before reading
    // them as a match.
    if (!d.sameSize) return d;
    size_t over = 0, pixels = size_t(a.width) * size_t(a.height);
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < a.channels; ++c) {
            size_t i = p * size_t(a.channels) + size_t(c);
            worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
        }
        d.maxDifference = std::max(d.maxDifference, worst);
        if (worst > tolerance) ++over;
    }
    // Counts pixels, not channels: 10 pixels over in 200 give 0.05 however many of their channels
    // differ. Two empty images give 0.
    d.fractionOver = pixels ? double(over) / double(pixels) : 0;
    return d;
}

}  // namespace gh::render
