#pragma once
// Pictures: decoded RGBA images, read from PNG or JPEG bytes that may come from anywhere.
//
// The decoders are libpng and libjpeg-turbo. Width and height are read from the header and
// checked before any pixel is decoded, so a hostile header cannot make us allocate gigabytes;
// a file that does not decode is an error text, never a crash.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// 8-bit RGBA, rows top to bottom, no padding: rgba.size() == width * height * 4.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return width == 0 || height == 0; }
};

// Decodes a PNG or JPEG (told apart by their leading bytes). A side of zero or above `max_side`
// is refused from the header. On failure returns nullopt and, when `error` is given, writes one
// line saying why.
std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, int max_side,
                                     std::string* error = nullptr);

// Encodes `picture` as an RGBA PNG into `out` (replacing its contents). False when the picture
// is empty or inconsistent (rgba.size() != width * height * 4) or libpng fails.
bool EncodePng(const Picture& picture, std::vector<uint8_t>& out);

}  // namespace platform
