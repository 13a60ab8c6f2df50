// Decoding through libpng's simplified interface, which does every conversion to 8-bit
// BGRA itself.
#include "png_decode.h"

#include <png.h>

#include <cstring>
#include <new>

namespace qbwin::png {

namespace {

// Frees what libpng holds for the image, on every path out.
struct ReadImage {
    png_image image{};
    ReadImage()
    {
        image.version = PNG_IMAGE_VERSION;
    }
    ~ReadImage() { png_image_free(&image); }
    ReadImage(const ReadImage&) = delete;
    ReadImage& operator=(const ReadImage&) = delete;
};

}  // namespace

DecodeResult Decode(const std::uint8_t* data, std::size_t size, Image& out, std::string* error)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return DecodeResult::NotPng;
    ReadImage read;
    const auto failed = [&] {
        if (error)
            *error = read.image.message;
        return DecodeResult::Corrupt;
    };
    if (!png_image_begin_read_from_memory(&read.image, data, size))
        return failed();
    read.image.format = PNG_FORMAT_BGRA;
    Image decoded;
    try {
        decoded.pixels.resize(static_cast<std::size_t>(read.image.width) * read.image.height);
    } catch (const std::bad_alloc&) {
        return DecodeResult::OutOfMemory;
    }
    if (!png_image_finish_read(&read.image, nullptr, decoded.pixels.data(), 0, nullptr))
        return failed();
    decoded.width = static_cast<int>(read.image.width);
    decoded.height = static_cast<int>(read.image.height);
    out = std::move(decoded);
    return DecodeResult::Ok;
}

}  // namespace qbwin::png
