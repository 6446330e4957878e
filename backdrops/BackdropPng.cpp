/*
 * Turns one colour into the bytes of a PNG held in a string. The colour is reduced to one 8-bit
 * pixel, a single row is filled with it, and libpng reads that row through a table of pointers
 * while a callback appends its output to the string. A libpng error at any point ends in nullopt,
 * so a half-filled string is not returned.
 */
#include "backdrops/BackdropPng.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <png.h>
#include <vector>

namespace ondrala {

namespace {

std::uint8_t toByte(double component) {
    // Clamping first keeps the cast within 0 to 255. A component of 0.5 gives 127.5, which lround
    // takes to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// Kept apart from the function that owns C++ objects, since libpng reports
// errors by longjmp.
bool encode(const std::vector<png_bytep>& rows, std::string& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // An error in the libpng calls below jumps back here with a non-zero setjmp result and leaves
    // by the same exit as a missing info struct.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, appendToString, noFlush);
    png_set_IHDR(png, info, backdropImageSize, backdropImageSize, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<std::string> renderBackdropPng(const Color& color) {
    const std::uint8_t pixel[4] = {toByte(color.red), toByte(color.green), toByte(color.blue), 255};
    std::vector<std::uint8_t> row(backdropImageSize * 4);
    for (int x = 0; x < backdropImageSize; ++x)
        std::copy(pixel, pixel + 4, row.begin() + x * 4);
    // Every row holds the same pixels, so one buffer serves them all.
    std::vector<png_bytep> rows(backdropImageSize, row.data());
    std::string out;
    if (!encode(rows, out))
        return std::nullopt;
    return out;
}

} // namespace ondrala
