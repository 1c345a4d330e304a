/*
 * Builds sample pictures in memory, so the tests need no binary files beside them. Pixel data
 * computed from the size alone can be encoded as PNG through the platform's own EncodePng, while
 * JPEG bytes come straight from TurboJPEG. Both encoding helpers throw when the encoder fails, so
 * a test does not go on with empty bytes.
 */
#pragma once
// Small pictures made in code for the decoder and download tests.

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/services/picture.h"

namespace testing_http {

// Every channel varies, alpha included, so a swapped or dropped channel shows.
inline platform::Picture pattern(int width, int height) {
    platform::Picture p{width, height, {}};
    p.rgba.reserve(static_cast<size_t>(width) * height * 4);
    // The seed depends only on the size, so a test can call pattern again with the same size and
    // compare the bytes.
    uint32_t state = 12345u + static_cast<uint32_t>(width * 31 + height);
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        p.rgba.push_back(static_cast<uint8_t>(i * 7));
        p.rgba.push_back(static_cast<uint8_t>(state >> 24));
        p.rgba.push_back(static_cast<uint8_t>(state >> 16));
        // Falls from 255 to 0 over 256 pixels, then starts again at 255.
        p.rgba.push_back(static_cast<uint8_t>(255 - i % 256));
    }
    return p;
}

inline std::vector<uint8_t> png_of(const platform::Picture& picture) {
    std::vector<uint8_t> out;
    if (!platform::EncodePng(picture, out)) throw std::runtime_error("EncodePng failed");
    return out;
}

// A baseline JPEG of one flat colour.
inline std::vector<uint8_t> flat_jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The pitch of 0 means rows without padding, as built above.
    const int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                               TJSAMP_444, 95, 0);
    std::vector<uint8_t> out;
    if (rc == 0) out.assign(jpeg, jpeg + size);
    // The bytes are already copied, and freeing before the throw covers both outcomes.
    tjFree(jpeg);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("tjCompress2 failed");
    return out;
}

}  // namespace testing_http
