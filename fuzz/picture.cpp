// The picture decoder on any bytes: a picture or an error text, never a crash; a decoded picture
// has the pixels its size says, and survives a PNG round trip unchanged.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/services/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kMaxSide = 512;  // the thumbnail cap of the HTTP service
    std::string error;
    const auto picture = platform::DecodePicture(std::span(data, size), kMaxSide, &error);
    if (!picture) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (picture->width < 1 || picture->height < 1 || picture->width > kMaxSide ||
        picture->height > kMaxSide ||
        picture->rgba.size() != static_cast<size_t>(picture->width) * picture->height * 4)
        std::abort();
    std::vector<uint8_t> png;
    if (!platform::EncodePng(*picture, png)) std::abort();
    const auto again = platform::DecodePicture(png, kMaxSide);
    if (!again || again->width != picture->width || again->rgba != picture->rgba) std::abort();
    return 0;
}
