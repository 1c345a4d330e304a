// Writes the sample catalogue's thumbnails into thumbs/: small PNG and JPEG pictures drawn by
// code, one colour scheme per game. Run from this folder after changing it:
//     c++ -std=c++20 make_thumbs.cpp -lpng -lturbojpeg -o make_thumbs && ./make_thumbs && rm
//     make_thumbs

#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The extension of `file` also chooses the encoder in main. Colours are red, green, blue, 0 to
// 255.
struct Scheme {
    const char* file;
    uint8_t sky[3], ground[3], stripe[3];
};

constexpr int kWidth = 128, kHeight = 64;

// A horizon, a road with a dashed stripe and a sun: enough to tell the games apart.
std::vector<uint8_t> draw(const Scheme& s) {
    // Rows run from the top without padding, four bytes a pixel; both writers rely on this layout.
    // Pixel (1, 1) starts at (128 + 1) * 4 = 516.
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(y * kWidth + x) * 4];
            const uint8_t* c = y < kHeight / 2 ? s.sky : s.ground;
            // Rows 47 to 49, in dashes of 8 pixels: x 0..7 is road, 8..15 is stripe, and so on.
            const bool stripe = y > kHeight * 3 / 4 - 2 && y < kHeight * 3 / 4 + 2 && (x / 8) % 2;
            const int dx = x - kWidth * 3 / 4, dy = y - kHeight / 4;
            // A disc of radius just under 8 around (96, 16), wholly above the horizon at row 32.
            const bool sun = dx * dx + dy * dy < 64;
            if (stripe) c = s.stripe;
            for (int i = 0; i < 3; ++i) {
                // The sky darkens by one step per row; the ground keeps its colour. Without the
                // clamp below, a red of 20 at row 25 would give -5 and wrap to 251 in a byte.
                const int shade = c[i] - (y < kHeight / 2 ? y : 0);
                p[i] = sun ? 250 : static_cast<uint8_t>(shade < 0 ? 0 : shade);
            }
            p[3] = 255;
        }
    }
    return rgba;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgba) {
    png_image image;
    // libpng's simplified API expects a zeroed structure with the version set before the call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    // The zeros ask for no conversion to 8 bits and for a row stride worked out from the width;
    // the null is the colour map, which RGBA does not use.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

bool write_jpeg(const std::string& path, const std::vector<uint8_t>& rgba) {
    tjhandle tj = tjInitCompress();
    // Null with size 0 makes TurboJPEG allocate the output itself, which is why it is released
    // with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The handle is tested first, so a failed init never reaches the compressor. Pitch 0 means
    // tightly packed rows; JPEG stores no alpha, so the fourth byte is dropped.
    const bool ok = tj && tjCompress2(tj, rgba.data(), kWidth, 0, kHeight, TJPF_RGBA, &out, &size,
                                      TJSAMP_420, 85, 0) == 0;
    if (ok) {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(out, 1, size, f);
            std::fclose(f);
        }
    }
    tjFree(out);
    if (tj) tjDestroy(tj);
    return ok;
}

}  // namespace

int main() {
    const Scheme schemes[] = {
        {"game1.png", {70, 130, 220}, {60, 60, 70}, {240, 220, 60}},
        {"game2.jpg", {240, 150, 60}, {110, 80, 50}, {250, 250, 250}},
        {"game3.png", {20, 30, 90}, {40, 40, 40}, {230, 40, 40}},
        {"game4.png", {120, 200, 120}, {50, 110, 50}, {250, 250, 250}},
        {"game5.jpg", {200, 200, 210}, {90, 90, 100}, {60, 120, 240}},
    };
    int failed = 0;
    for (const Scheme& s : schemes) {
        const std::string path = std::string("thumbs/") + s.file;
        const auto pixels = draw(s);
        const bool jpeg = path.ends_with(".jpg");
        // A false result is counted and the loop goes on, so one run can name several pictures;
        // the exit status is then 1.
        if (!(jpeg ? write_jpeg(path, pixels) : write_png(path, pixels))) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
