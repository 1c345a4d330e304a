// Draws the application icon: a 64x64 RGBA PNG of a police car's front with its light bar, on a
// rounded dark-blue tile. The build runs it; usage: patrol_make_icon OUT.png

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 64;

struct Rgba {
    uint8_t r, g, b, a;
};

// A square image stored row by row, with pixel (x, y) at y * kSide + x. Shapes replace what is
// below them without blending, so the order of the calls decides what shows.
class Canvas {
  public:
    // Starts fully transparent, so the corners outside the rounded tile stay see-through.
    Canvas() : pixels_(kSide * kSide, Rgba{0, 0, 0, 0}) {}

    // Fills the rectangle [x0, x1) x [y0, y1) with rounded corners of radius `round`.
    void Box(int x0, int y0, int x1, int y1, int round, Rgba c) {
        // The loops are cut to the canvas, so a box may reach past its edge.
        for (int y = std::max(0, y0); y < std::min(kSide, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(kSide, x1); ++x) {
                // Distance into a corner zone, or 0 between the corners. For the 64-wide tile with
                // radius 12, pixel (0, 0) gives dx = dy = 11, and 242 is over 144, so it stays
                // empty; pixel (0, 7) gives 121 + 16 = 137 and is filled.
                const int dx = std::max({x0 + round - x - 1, 0, x - (x1 - round)});
                const int dy = std::max({y0 + round - y - 1, 0, y - (y1 - round)});
                if (dx * dx + dy * dy <= round * round) pixels_[y * kSide + x] = c;
            }
        }
    }
    void Disc(double cx, double cy, double radius, Rgba c) {
        // Measures from pixel centres: a disc at 14.5 with radius 3.5 spans pixels 11 to 17.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) pixels_[y * kSide + x] = c;
    }
    const std::vector<Rgba>& pixels() const { return pixels_; }

  private:
    std::vector<Rgba> pixels_;
};

bool WritePng(const char* path, const Canvas& canvas) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any call below ends up
    // in this branch and releases everything. The check of info comes first because png may be
    // null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) {
        // The cast relies on Rgba being four bytes in the order r, g, b, a, just as an 8-bit RGBA
        // row is laid out.
        auto row = reinterpret_cast<png_const_bytep>(&canvas.pixels()[y * kSide]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may not reach the disk until the close, so its result counts as part of the
    // write.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const Rgba tile{20, 36, 84, 255}, body{236, 240, 245, 255}, glass{60, 90, 130, 255},
        red{226, 40, 40, 255}, blue{40, 110, 240, 255}, dark{25, 25, 30, 255},
        lamp{255, 214, 90, 255};
    Canvas c;
    // Painted from back to front: the glass has to follow the cabin and the lamps the bonnet, or
    // they would be covered. Left and right parts mirror each other about x = 32.
    c.Box(0, 0, kSide, kSide, 12, tile);
    c.Box(22, 14, 32, 20, 2, red);   // light bar
    c.Box(32, 14, 42, 20, 2, blue);  //
    c.Box(16, 20, 48, 34, 5, body);  // cabin
    c.Box(20, 23, 44, 32, 3, glass);
    c.Box(8, 32, 56, 48, 5, body);    // bonnet and bumper
    c.Box(10, 48, 20, 54, 2, dark);   // wheels
    c.Box(44, 48, 54, 54, 2, dark);   //
    c.Box(20, 42, 44, 46, 1, glass);  // grille
    c.Disc(14.5, 39.5, 3.5, lamp);
    c.Disc(49.5, 39.5, 3.5, lamp);
    if (!WritePng(argv[1], c)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
