#pragma once
// Pictures: decoded RGBA images, read from PNG or JPEG bytes that may come from anywhere.
//
// The decoders are libpng and libjpeg-turbo. Width and height are read from the header and
// checked before any pixel is decoded, so a hostile header cannot make us allocate gigabytes;
// a file that does not decode is an error text, never a crash.
//
// The work of a decode is bounded too: a PNG's text, profile and other ancillary chunks are
// skipped without being inflated (only the palette, transparency and gamma are read), libpng's
// own chunk limits are set, a JPEG with more scans than any encoder writes is refused before it
// is decoded, and a decode that uses more than its budget of CPU time is stopped.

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

// What a decode may cost.
struct PictureLimits {
    int max_side = 512;  // pixels, either side; checked from the header
    // CPU time of the decoding thread (seconds); a decode that passes it stops and fails.
    double max_decode_s = 0.25;
};

// Why a decode failed.
enum class PictureFailure { None, Bad, OverBudget };

// Decodes a PNG or JPEG (told apart by their leading bytes). A side of zero or above
// `limits.max_side` is refused from the header. On failure returns nullopt and, when `error` is
// given, writes one line saying why; `failure`, when given, says whether the picture was bad or
// its decode passed the budget.
std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, const PictureLimits& limits,
                                     std::string* error = nullptr,
                                     PictureFailure* failure = nullptr);
// The same with the side cap alone and no time budget (the game's own files).
std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, int max_side,
                                     std::string* error = nullptr);

// Encodes `picture` as an RGBA PNG into `out` (replacing its contents). False when the picture
// is empty or inconsistent (rgba.size() != width * height * 4) or libpng fails.
bool EncodePng(const Picture& picture, std::vector<uint8_t>& out);

}  // namespace platform
