// The picture decoder on any bytes, as the game's HTTP service decodes a downloaded thumbnail
// (its side cap and its budget of CPU time): a picture or an error text, never a crash; a decoded
// picture has the pixels its size says and survives a PNG round trip unchanged.
//
// Slow inputs are findings too: a decode that takes more than 50 ms of CPU time per 64 KB of
// input (50 ms at least) stops the run, and the input is kept as for a crash. With libpng and
// libjpeg-turbo built from source with coverage (scripts/fuzz does), the fuzzer steers inside
// the decoders as well.

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/services/http.h"
#include "platform/services/picture.h"
#include "platform/services/settings.h"

namespace {

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the HTTP service allows a thumbnail, from the default settings.
platform::PictureLimits service_limits() {
    const platform::HttpLimits http = platform::HttpLimitsFromSettings(platform::Settings());
    platform::PictureLimits limits;
    limits.max_side = http.max_picture_side;
    limits.max_decode_s = http.max_decode_s;
    return limits;
}

constexpr double kSecondsPerBlock = 0.050;
constexpr size_t kBlock = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::PictureLimits limits = service_limits();
    std::string error;
    const double start = thread_cpu_seconds();
    const auto picture = platform::DecodePicture(std::span(data, size), limits, &error);
    const double spent = thread_cpu_seconds() - start;
    const size_t blocks = std::max<size_t>(1, (size + kBlock - 1) / kBlock);
    const double allowed = kSecondsPerBlock * static_cast<double>(blocks);
    if (spent > allowed) {
        std::fprintf(stderr,
                     "slow input: %.1f ms of CPU time to decode %zu bytes (at most %.0f ms)%s%s\n",
                     spent * 1000, size, allowed * 1000, error.empty() ? "" : ": ", error.c_str());
        std::abort();
    }
    if (!picture) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (picture->width < 1 || picture->height < 1 || picture->width > limits.max_side ||
        picture->height > limits.max_side ||
        picture->rgba.size() != static_cast<size_t>(picture->width) * picture->height * 4)
        std::abort();
    std::vector<uint8_t> png;
    if (!platform::EncodePng(*picture, png)) std::abort();
    const auto again = platform::DecodePicture(png, limits.max_side);
    if (!again || again->width != picture->width || again->rgba != picture->rgba) std::abort();
    return 0;
}
