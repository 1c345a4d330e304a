// Writes the game's generated textures into a folder (assets/textures/ in the repository):
//
//   canal_water.png       light bands across the canal on a darker ground; the material's
//                         colour tints it and its main texture offset scrolls it
//
// Usage: patrol_textures FOLDER. The pictures are a pure function of this program.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/services/picture.h"

namespace {

using platform::Picture;

struct Rgb {
    int r, g, b;
};

Picture make(int w, int h, const std::function<Rgb(int, int)>& pixel) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c = pixel(x, y);
            uint8_t* o = &p.rgba[static_cast<size_t>((y * w + x) * 4)];
            o[0] = static_cast<uint8_t>(c.r);
            o[1] = static_cast<uint8_t>(c.g);
            o[2] = static_cast<uint8_t>(c.b);
            o[3] = 255;
        }
    return p;
}

// Bands that wave gently, sixteen along the picture, so that the repeat is seamless.
Rgb water(int x, int y) {
    constexpr double kTau = 6.283185307179586;
    double wave = 0.06 * std::sin(kTau * x / 64.0 * 2);
    double t = std::fmod(y / 64.0 * 16 + wave + 4, 1.0);
    bool band = t < 0.3;
    // Ground: the palette's water against its stripes (#3E8FC2 vs #7FC0E6), as greys that the
    // material's colour tints.
    int v = band ? 255 : 196;
    return {v - (band ? 0 : 6), v, v};
}

bool write(const std::string& folder, const std::string& name, const Picture& p) {
    std::vector<uint8_t> bytes;
    if (!platform::EncodePng(p, bytes)) return false;
    std::ofstream out(folder + "/" + name + ".png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patrol_textures FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = write(folder, "canal_water", make(64, 64, water));
    if (!ok) {
        std::fprintf(stderr, "patrol_textures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
