// image_io.h - image files in and out (stb_image, stb_image_write).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace gh::render {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<unsigned char> pixels;  // rows top to bottom
};

// PNG, JPG, TGA or BMP bytes to RGBA. On failure: nullopt and a message naming the file.
std::optional<Image> DecodeImage(const std::vector<unsigned char>& bytes, const std::string& file, std::string& error);
std::optional<Image> ReadImageFile(const std::string& path, std::string& error);
bool WritePng(const std::string& path, const Image& image, std::string& error);

// Largest per-channel difference and the share of pixels differing by more than tolerance.
struct ImageDiff {
    int maxDifference = 0;
    double fractionOver = 0;
    bool sameSize = false;
};
ImageDiff CompareImages(const Image& a, const Image& b, int tolerance);

}  // namespace gh::render
