// PNG files decoded by libpng into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qbwin::png {

// Rows top-down, each pixel 0xAARRGGBB with straight (not premultiplied) alpha: what a
// 32-bit DIB holds as blue, green, red, alpha. Palette, grey, 16-bit and interlaced images
// are converted; a transparency chunk becomes alpha, an image without one is opaque.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class DecodeResult { Ok, NotPng, Corrupt, OutOfMemory };

// error gets libpng's own words when the data is not a readable PNG.
DecodeResult Decode(const std::uint8_t* data, std::size_t size, Image& out, std::string* error = nullptr);

}  // namespace qbwin::png
