#include "platform/services/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kJpegMagic[] = {0xff, 0xd8, 0xff};

// The size test comes first, since std::equal would otherwise read past the end of a short or
// empty input.
bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::optional<Picture> fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

// Library messages end up in log lines: keep them on one line.
std::string one_line(const char* text) {
    std::string s = text ? text : "";
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // Covers a null message as well as one made up only of spaces and line breaks.
    return s.empty() ? "unknown error" : s;
}

// Checked from the header, before the pixel buffer exists.
bool side_ok(long long width, long long height, int max_side, std::string* error) {
    // The sides arrive as long long so that libpng's unsigned 32-bit values compare without
    // wrapping to negative numbers.
    if (width > 0 && height > 0 && width <= max_side && height <= max_side) return true;
    if (error) {
        *error = "picture is " + std::to_string(width) + "x" + std::to_string(height) +
                 ", outside 1.." + std::to_string(max_side) + " per side";
    }
    return false;
}

// CPU time of the calling thread, in seconds.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time a decode may still use.
class Budget {
  public:
    explicit Budget(double seconds) : limit_(seconds), start_(thread_cpu_seconds()) {}
    bool over() const { return std::isfinite(limit_) && thread_cpu_seconds() - start_ > limit_; }
    std::string why() const {
        char text[96];
        std::snprintf(text, sizeof text, "its decode passed the budget of %g ms of CPU time",
                      limit_ * 1000);
        return text;
    }

  private:
    double limit_, start_;
};

// --- PNG ----------------------------------------------------------------------------------------

// The chunks a decode reads besides IHDR, PLTE, IDAT and IEND (which libpng always reads): the
// others (text, colour profiles, and everything unknown) are skipped unread, so a small file
// full of compressed text costs no inflating.
constexpr png_byte kPngChunksRead[] = "tRNS\0gAMA\0sRGB";
// No chunk we read is larger than this; libpng refuses any longer chunk but IDAT.
constexpr png_alloc_size_t kPngChunkMax = 1 << 20;

// What libpng's callbacks share: the bytes, how far they have been read, the budget and the
// first error. Plain data only: libpng leaves the functions below by longjmp.
struct PngSource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    const Budget* budget = nullptr;
    bool over_budget = false;
    char message[200] = {};
};

void png_on_error(png_structp png, png_const_charp text) {
    auto& source = *static_cast<PngSource*>(png_get_error_ptr(png));
    if (!source.message[0]) std::snprintf(source.message, sizeof source.message, "%s", text);
    png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

// libpng reads through here in small pieces (chunk headers, chunk data, IDAT by the few KiB), so
// the budget is looked at often.
void png_read_bytes(png_structp png, png_bytep out, size_t count) {
    auto& source = *static_cast<PngSource*>(png_get_io_ptr(png));
    if (source.budget->over()) {
        source.over_budget = true;
        png_error(png, "over budget");
    }
    if (count > source.bytes.size() - source.at) png_error(png, "file ends early");
    std::memcpy(out, source.bytes.data() + source.at, count);
    source.at += count;
}

// The two steps that libpng may leave by longjmp: nothing in them needs destroying.
bool png_read_header(png_structp png, png_infop info, png_uint_32 max_side) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, png_get_error_ptr(png), png_read_bytes);
    png_set_user_limits(png, max_side, max_side);
    png_set_chunk_cache_max(png, 8);
    png_set_chunk_malloc_max(png, kPngChunkMax);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kPngChunksRead,
                                static_cast<int>(sizeof kPngChunksRead / 5));
    png_read_info(png, info);
    // To 8-bit RGBA: palettes and low bit depths expanded, transparency made alpha, 16 bits
    // scaled, grey made RGB, an opaque picture given alpha.
    const int depth = png_get_bit_depth(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Shown on an sRGB screen: a file without gamma is taken as sRGB, or as linear at 16 bits.
    double file_gamma = 0;
    if (!png_get_gAMA(png, info, &file_gamma)) file_gamma = depth == 16 ? 1.0 : 1 / 2.2;
    png_set_gamma(png, 2.2, file_gamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool png_read_rows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Width and height as the first chunk (IHDR, as PNG requires) states them, before libpng reads
// anything: false when the bytes are too few to hold them.
bool png_header_size(std::span<const uint8_t> bytes, long long& width, long long& height) {
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
               (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
    };
    width = be32(16);
    height = be32(20);
    return true;
}

std::optional<Picture> decode_png(std::span<const uint8_t> bytes, const PictureLimits& limits,
                                  std::string* error, PictureFailure* failure) {
    // A size beyond the cap is refused before libpng is involved; libpng's own user limits below
    // say the same again, and report a zero side.
    long long width = 0, height = 0;
    if (png_header_size(bytes, width, height) &&
        (width > limits.max_side || height > limits.max_side)) {
        side_ok(width, height, limits.max_side, error);
        return std::nullopt;
    }
    const Budget budget(limits.max_decode_s);
    PngSource source;
    source.bytes = bytes;
    source.budget = &budget;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_on_error, png_on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(error, "PNG: out of memory");
    }
    Picture picture;
    std::vector<png_bytep> rows;
    bool ok = png_read_header(png, info, static_cast<png_uint_32>(std::max(1, limits.max_side)));
    if (ok) {
        picture.width = static_cast<int>(png_get_image_width(png, info));
        picture.height = static_cast<int>(png_get_image_height(png, info));
        const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
        if (png_get_rowbytes(png, info) != row_bytes) {
            std::snprintf(source.message, sizeof source.message, "unexpected row layout");
            ok = false;
        } else {
            picture.rgba.resize(row_bytes * static_cast<size_t>(picture.height));
            rows.resize(static_cast<size_t>(picture.height));
            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = picture.rgba.data() + y * row_bytes;
        }
    }
    // The rows are all we need: what follows them (more text, IEND) is never read.
    if (ok) ok = png_read_rows(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) return picture;
    if (source.over_budget) {
        if (failure) *failure = PictureFailure::OverBudget;
        return fail(error, "PNG: " + budget.why());
    }
    return fail(error, "PNG: " + one_line(source.message));
}

// --- JPEG ---------------------------------------------------------------------------------------

// Progressive JPEGs hold their picture in scans; encoders write about ten. Each scan costs a pass
// over the whole picture, so a small file of many scans is the JPEG form of a decompression bomb.
constexpr int kJpegMaxScans = 200;

// The number of scans (SOS markers) of a JPEG, walking its segments and stepping over the entropy
// coded data after each scan's header. Stops counting past `limit`; a damaged stream is counted
// as far as it goes and left for the decoder to refuse.
int jpeg_scans(std::span<const uint8_t> b, int limit) {
    int scans = 0;
    size_t i = 2;  // after SOI
    while (i + 4 <= b.size() && scans <= limit) {
        if (b[i] != 0xff) return scans;
        const uint8_t marker = b[i + 1];
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xd9) return scans;  // EOI
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        const size_t length = (size_t{b[i + 2]} << 8) | b[i + 3];
        if (length < 2) return scans;
        i += 2 + length;
        if (marker != 0xda) continue;
        ++scans;
        // Entropy-coded data: a 0xff in it is followed by 0 (a stuffed byte) or a restart marker.
        while (i + 1 < b.size() &&
               !(b[i] == 0xff && b[i + 1] != 0 && (b[i + 1] < 0xd0 || b[i + 1] > 0xd7)))
            ++i;
    }
    return scans;
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<Picture> decode_jpeg(std::span<const uint8_t> bytes, const PictureLimits& limits,
                                   std::string* error, PictureFailure* failure) {
    const int max_side = limits.max_side;
    const Budget budget(limits.max_decode_s);
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    if (!handle) return fail(error, "JPEG: " + one_line(tjGetErrorStr2(nullptr)));
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    const auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsamp,
                            &colorspace) != 0) {
        return fail(error, "JPEG: " + one_line(tjGetErrorStr2(handle.get())));
    }
    if (!side_ok(width, height, max_side, error)) return std::nullopt;
    if (jpeg_scans(bytes, kJpegMaxScans) > kJpegMaxScans)
        return fail(error, "JPEG: more than " + std::to_string(kJpegMaxScans) + " scans");
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A warning (a truncated or damaged stream, filled in with grey) counts as a failure too:
    // a half-grey thumbnail is not a picture we want to show.
    if (tjDecompress2(handle.get(), bytes.data(), size, picture.rgba.data(), width, 0, height,
                      TJPF_RGBA, TJFLAG_STOPONWARNING) != 0) {
        return fail(error, "JPEG: " + one_line(tjGetErrorStr2(handle.get())));
    }
    // libjpeg-turbo cannot be stopped part way; a decode that took too long is dropped all the
    // same, as a PNG's would be.
    if (budget.over()) {
        if (failure) *failure = PictureFailure::OverBudget;
        return fail(error, "JPEG: " + budget.why());
    }
    return picture;
}

}  // namespace

std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, const PictureLimits& limits,
                                     std::string* error, PictureFailure* failure) {
    if (failure) *failure = PictureFailure::Bad;
    std::optional<Picture> picture;
    if (starts_with(bytes, kPngMagic)) {
        picture = decode_png(bytes, limits, error, failure);
    } else if (starts_with(bytes, kJpegMagic)) {
        picture = decode_jpeg(bytes, limits, error, failure);
    } else {
        return fail(error,
                    "picture is neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)");
    }
    if (picture && failure) *failure = PictureFailure::None;
    return picture;
}

std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, int max_side,
                                     std::string* error) {
    PictureLimits limits;
    limits.max_side = max_side;
    limits.max_decode_s = std::numeric_limits<double>::infinity();
    return DecodePicture(bytes, limits, error);
}

bool EncodePng(const Picture& picture, std::vector<uint8_t>& out) {
    out.clear();
    if (picture.width <= 0 || picture.height <= 0) return false;
    // libpng is given no buffer length and reads height rows of width * 4 bytes, so a shorter
    // buffer would be read past its end.
    if (picture.rgba.size() !=
        static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // First pass measures, second pass writes.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    // On entry size is the capacity of out, and on return the number of bytes written.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        // Drops a partly written PNG, so out is empty whenever the result is false.
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

}  // namespace platform
