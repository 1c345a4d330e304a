// Draws the application icon: the splash screen's emblem (a white ring, a blue disc, a yellow
// six-pointed star with a blue centre; the same shapes and colours as `studio_logo` in
// platform/window/ui_draw.cpp). One description of the shapes makes an SVG and PNGs of any size,
// antialiased with full alpha. The build runs it:
//
//   patrol_make_icon OUT_DIR NAME
//
// writes OUT_DIR/hicolor/SIZExSIZE/apps/NAME.png for each size of kSizes and
// OUT_DIR/hicolor/scalable/apps/NAME.svg (the icon theme's layout).

#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each size is drawn from the shapes, not scaled from another picture, and also names its folder.
constexpr std::array<int, 7> kSizes = {16, 32, 48, 64, 128, 256, 512};
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;  // 0..1
};
// Takes 0xRRGGBB: 0xFFD23F becomes 255/255, 210/255, 63/255, about (1, 0.82, 0.25).
Rgb hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

struct Point {
    double x, y;
};

// A filled shape in the unit square (y down): a disc, or a polygon (any, by the even-odd rule).
struct Shape {
    // The same colour is kept twice: render() averages this one, svg() prints hex_color. Set both
    // together, as disc() and star() do, or the PNGs and the SVG will differ.
    Rgb color{};
    uint32_t hex_color = 0;
    Point centre{0.5, 0.5};
    double radius = 0;           // > 0: a disc
    std::vector<Point> polygon;  // otherwise

    bool covers(Point p) const {
        if (radius > 0) return std::hypot(p.x - centre.x, p.y - centre.y) <= radius;
        bool inside = false;
        // j trails i by one and starts at the last vertex, which closes the outline. With no
        // vertices the loop never runs and nothing is covered.
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const Point a = polygon[i], b = polygon[j];
            // Counts the edges crossed by a ray going from p towards +x; an odd count means
            // inside. The first test also skips horizontal edges, so the division never sees b.y
            // equal to a.y.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    }
};

Shape disc(double radius, uint32_t color) {
    Shape s;
    s.color = hex(color);
    s.hex_color = color;
    s.radius = radius;
    return s;
}

Shape star(double outer, double inner, int points, uint32_t color) {
    Shape s;
    s.color = hex(color);
    s.hex_color = color;
    for (int i = 0; i < points * 2; ++i) {
        // Starts straight up, since y points down, and alternates outer and inner corners. For
        // star(0.34, 0.15, 6) the corners are 30 degrees apart: the first is (0.5, 0.16), the
        // second about (0.575, 0.37).
        const double a = -kPi / 2 + i * kPi / points, r = i % 2 == 0 ? outer : inner;
        s.polygon.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    return s;
}

// Back to front.
std::vector<Shape> emblem() {
    // The radii make the picture: 0.48 leaves a clear margin of 0.02, 0.43 on top leaves a white
    // ring 0.05 wide, and the centre disc of 0.08 fits within the star's inner radius of 0.15.
    return {disc(0.48, 0xF4F6F8), disc(0.43, 0x1F4E9C), star(0.34, 0.15, 6, 0xFFD23F),
            disc(0.08, 0x1F4E9C)};
}

// RGBA rows, straight alpha. Each pixel averages a grid of samples; each sample takes the colour
// of the frontmost shape that covers it, or nothing.
std::vector<uint8_t> render(const std::vector<Shape>& shapes, int side) {
    // Small icons get 256 samples per pixel, larger ones 16, which limits their alpha to steps of
    // 1/16 but keeps the work down.
    const int grid = side <= 64 ? 16 : 4;
    // The buffer starts zeroed, so a pixel that no shape covers stays fully transparent without
    // being written.
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < grid; ++sy) {
                for (int sx = 0; sx < grid; ++sx) {
                    // Samples sit at the centres of their cells, in the unit square the shapes
                    // use, so the shapes need no scaling for any side.
                    const Point p{(x + (sx + 0.5) / grid) / side, (y + (sy + 0.5) / grid) / side};
                    // The list runs back to front, so it is searched in reverse. Stopping at the
                    // first hit counts a sample once at most, which keeps covered within grid *
                    // grid.
                    for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
                        if (!s->covers(p)) continue;
                        r += s->color.r;
                        g += s->color.g;
                        b += s->color.b;
                        covered += 1;
                        break;
                    }
                }
            }
            uint8_t* px = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(v * 255)); };
            if (covered > 0) {
                // Dividing by the covered samples, not by all of them, keeps edge colours from
                // darkening. With 128 of 256 samples on the white disc the colour stays F4F6F8 and
                // only alpha drops, to 128.
                px[0] = byte(r / covered);
                px[1] = byte(g / covered);
                px[2] = byte(b / covered);
            }
            px[3] = byte(covered / (grid * grid));
        }
    }
    return rgba;
}

bool write_png(const std::filesystem::path& path, const std::vector<uint8_t>& rgba, int side) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so this branch handles a failed setup as well as
    // any later write error. The handles it releases are not changed after setjmp, so they are
    // still valid after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y)
        png_write_row(png, &rgba[static_cast<size_t>(y) * side * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    return std::fclose(f) == 0;
}

// Keeps the list's order, because SVG paints later elements over earlier ones. Coordinates are
// scaled by 512: the outer disc's radius 0.48 becomes 245.76.
std::string svg(const std::vector<Shape>& shapes) {
    constexpr double kSide = 512;
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" "
        "viewBox=\"0 0 512 512\">\n";
    char buf[128];
    for (const Shape& s : shapes) {
        char fill[16];
        // Padding to six digits keeps a colour with a low red value valid.
        std::snprintf(fill, sizeof fill, "#%06X", s.hex_color);
        if (s.radius > 0) {
            std::snprintf(buf, sizeof buf, "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n",
                          s.centre.x * kSide, s.centre.y * kSide, s.radius * kSide, fill);
            out += buf;
            continue;
        }
        out += "  <polygon fill=\"";
        out += fill;
        out += "\" points=\"";
        for (size_t i = 0; i < s.polygon.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s%.2f,%.2f", i ? " " : "", s.polygon[i].x * kSide,
                          s.polygon[i].y * kSide);
            out += buf;
        }
        out += "\"/>\n";
    }
    return out + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR NAME\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path theme = fs::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    const std::vector<Shape> shapes = emblem();
    std::error_code ec;
    for (int side : kSizes) {
        const fs::path dir = theme / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
        // With ec given, this does not throw; a folder that is still absent shows up as a failed
        // write below.
        fs::create_directories(dir, ec);
        // The first failure ends the run with status 1, leaving the sizes already written in
        // place.
        if (!write_png(dir / (name + ".png"), render(shapes, side), side)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / (name + ".png")).c_str());
            return 1;
        }
    }
    const fs::path dir = theme / "scalable" / "apps";
    fs::create_directories(dir, ec);
    std::ofstream file(dir / (name + ".svg"));
    file << svg(shapes);
    // Flushing before the test brings out errors in buffered output; a file that could not be
    // opened fails here too.
    if (!file.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / (name + ".svg")).c_str());
        return 1;
    }
    return 0;
}
