// Decoding pictures that come from outside: good ones round-trip, bad ones are errors.

#include "platform/services/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "http/sample_pictures.h"

namespace {

using platform::DecodePicture;
using platform::Picture;
using testing_http::flat_jpeg;
using testing_http::pattern;
using testing_http::png_of;

// Overwrites four existing bytes in place, most significant first, without growing the vector, so
// `at + 3` must lie inside it. For 5000, which is 0x1388, the shifts 24, 16, 8 and 0 write 00 00
// 13 88.
void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, with a valid header checksum, so only the size check
// can refuse it. IHDR data starts at byte 16; its CRC covers the type and the data.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = png_of(pattern(1, 1));
    put_be32(b, 16, width);
    put_be32(b, 20, height);
    // This has to follow both size writes, since the checksum covers them. The 17 bytes from
    // offset 12 are the 4-byte type and 13 bytes of data; they end at 29, where the CRC is stored.
    put_be32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));
    return b;
}

// A JPEG whose frame header (SOF0: FF C0, length, precision, height, width) claims another size.
std::vector<uint8_t> jpeg_claiming(uint16_t width, uint16_t height) {
    std::vector<uint8_t> b = flat_jpeg(8, 8, 10, 20, 30);
    // Starts past the two-byte start marker. The bound keeps the furthest write, `b[i + 8]`,
    // inside the vector.
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xff && b[i + 1] == 0xc0) {
            // Two marker bytes, two of length and one of precision put the height at offset 5,
            // ahead of the width at 7. A side of 60000 is 0xEA60, stored as EA then 60.
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return b;
        }
    }
    // Records a failure but doesn't end the test, so the caller still gets the JPEG, with its real
    // size.
    ADD_FAILURE() << "no SOF0 marker";
    return b;
}

// Takes its argument by value, so the caller's full picture stays whole while the copy is cut.
std::vector<uint8_t> first_half(std::vector<uint8_t> b) {
    b.resize(b.size() / 2);
    return b;
}

TEST(Picture, PngRoundTripsThroughEncodeAndDecode) {
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {64, 17}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Picture original = pattern(w, h);
        std::string error;
        auto decoded = DecodePicture(png_of(original), 4096, &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, w);
        EXPECT_EQ(decoded->height, h);
        // PNG is lossless, so the pixels must match byte for byte; the sizes 1x1, 3x2 and 64x17
        // include odd widths and a single pixel.
        EXPECT_EQ(decoded->rgba, original.rgba);
    }
}

TEST(Picture, JpegDecodesToOpaqueRgba) {
    std::string error;
    auto decoded = DecodePicture(flat_jpeg(24, 10, 30, 160, 220), 4096, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 24);
    EXPECT_EQ(decoded->height, 10);
    // An assertion rather than an expectation, because the loop below reads four bytes at a time
    // and relies on the size being a whole number of pixels.
    ASSERT_EQ(decoded->rgba.size(), 24u * 10 * 4);
    for (size_t i = 0; i < decoded->rgba.size(); i += 4) {
        // JPEG is lossy, so each colour may be off by up to 6. The format carries no alpha, so the
        // decoder has to supply exactly 255.
        EXPECT_NEAR(decoded->rgba[i], 30, 6);
        EXPECT_NEAR(decoded->rgba[i + 1], 160, 6);
        EXPECT_NEAR(decoded->rgba[i + 2], 220, 6);
        EXPECT_EQ(decoded->rgba[i + 3], 255);
    }
}

// Uses 16x8 pictures, so only the longer side meets the limit: 16 is accepted and 15 refused. Both
// formats must give the same message, with the real size and the allowed range.
TEST(Picture, SideLimitIsInclusive) {
    for (const auto& bytes : {png_of(pattern(16, 8)), flat_jpeg(16, 8, 1, 2, 3)}) {
        EXPECT_TRUE(DecodePicture(bytes, 16));
        std::string error;
        EXPECT_FALSE(DecodePicture(bytes, 15, &error));
        EXPECT_EQ(error, "picture is 16x8, outside 1..15 per side");
    }
}

// Each case names a fragment of the error that shows which check refused it: the signature, the
// size limit of 4096 per side, or the format's own decoder. 5000x1 is refused although it has few
// pixels, since one side is enough. Each error must also be a single line.
TEST(Picture, BadBytesAreErrorsNotCrashes) {
    const std::vector<uint8_t> png = png_of(pattern(64, 64));
    const std::vector<uint8_t> jpeg = flat_jpeg(64, 64, 1, 2, 3);
    const struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string expected;  // a part of the error text
    } cases[] = {
        {"empty", {}, "neither PNG nor JPEG"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "neither PNG nor JPEG"},
        {"PNG signature only", {png.begin(), png.begin() + 8}, "PNG: "},
        {"truncated PNG", first_half(png), "PNG: "},
        {"PNG claiming 100000x100000", png_claiming(100000, 100000), "100000x100000"},
        {"PNG claiming 5000x1", png_claiming(5000, 1), "5000x1"},
        {"JPEG without a frame", {0xff, 0xd8, 0xff, 0xd9}, "picture is 0x0"},
        {"truncated JPEG", first_half(jpeg), "JPEG: "},
        {"JPEG claiming 60000x60000", jpeg_claiming(60000, 60000), "60000x60000"},
        {"JPEG claiming 8x0", jpeg_claiming(8, 0), "JPEG: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(DecodePicture(c.bytes, 4096, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// --- PNGs of every kind, and chunks a decode must not spend work on ------------------------------

struct PngKind {
    // Labels the test trace and the message when writing fails.
    const char* name;
    int color_type;
    // Bits per sample, or per palette index for palette images.
    int depth;
    bool interlaced = false;
    double gamma = 0;  // a gAMA chunk when not 0
    // Adds a tRNS chunk: one alpha per entry for a palette, otherwise a single colour that reads
    // as transparent.
    bool transparency = false;
};

// A PNG of `kind`, 13x7, written by libpng's own writer, with samples that vary everywhere.
std::vector<uint8_t> png_written(const PngKind& kind) {
    // A width of 13 is no multiple of 8, so rows of less than 8 bits per pixel end in a partly
    // used byte: at 1 bit a row takes 2 bytes.
    constexpr int w = 13, h = 7;
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where `setjmp` then returns nonzero. The write
    // struct is freed on this path as well as at the normal end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << kind.name;
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            // libpng hands back the `&out` registered above as its io pointer, so each piece of
            // output is appended to the result.
            auto& o = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o.insert(o.end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, kind.depth, kind.color_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A 2-bit image can address only 4 palette entries, so its palette is cut to that; at 8 bits
    // the minimum gives the full 16.
    const int entries = std::min(16, 1 << kind.depth);
    png_color palette[16];
    png_byte alphas[16];
    for (int i = 0; i < 16; ++i) {
        palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9),
                      static_cast<png_byte>(i * 5 + 30)};
        alphas[i] = static_cast<png_byte>(255 - i * 15);
    }
    if (kind.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, entries);
    if (kind.transparency) {
        png_color_16 key{};
        // Makes grey 1, or the RGB colour 1,0,0, transparent. In the 4-bit grey image row 2 begins
        // with byte 2 * 11 + 3 = 25, or 0x19, so its first pixel has the key value.
        key.gray = key.red = 1;
        png_set_tRNS(png, info, alphas, kind.color_type == PNG_COLOR_TYPE_PALETTE ? 16 : 0, &key);
    }
    if (kind.gamma > 0) png_set_gAMA(png, info, kind.gamma);
    // Writes the chunks that precede the pixels, so the palette, transparency and gamma must all
    // be set before this call.
    png_write_info(png, info);
    png_set_interlace_handling(png);  // whole rows in, passes out
    // Depends on the colour type and depth set in the header: 13 pixels of 16-bit RGBA take 13 * 8
    // = 104 bytes.
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(row_bytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (size_t x = 0; x < row_bytes; ++x)
            rows[y][x] = static_cast<png_byte>(x * 37 + y * 11 + 3);
        if (kind.color_type == PNG_COLOR_TYPE_PALETTE && kind.depth == 8)
            for (png_byte& b : rows[y])
                b &= 15;  // indices within the palette (at 2 bits, every index is)
        // The outer vector already has its full length, so these row pointers stay valid until the
        // image is written.
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What libpng's simplified reader makes of `bytes`, as RGBA.
Picture simplified_read(const std::vector<uint8_t>& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return p;
    // Set after the header is read, because that step fills in the file's own format, and before
    // the buffer is sized, because `PNG_IMAGE_SIZE` depends on it. A 13x7 picture then needs 13 *
    // 7 * 4 = 364 bytes.
    image.format = PNG_FORMAT_RGBA;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    // A failed read gives an empty picture, like a failed header, so callers need only check
    // `empty()`. The stride of 0 means rows packed without gaps.
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) p = {};
    return p;
}

// Appends a big-endian number, where `put_be32` overwrites one. The shift is signed so that it can
// drop to -8 and end the loop.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Builds a whole PNG chunk: length, type, data, checksum. The length counts the data alone, while
// the checksum covers type and data, hence the skip of 4 bytes. `type` must have at least four
// characters. Three data bytes give a chunk of 4 + 4 + 3 + 4 = 15 bytes.
std::vector<uint8_t> chunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c;
    put_u32(c, static_cast<uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    put_u32(c, static_cast<uint32_t>(crc));
    return c;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> deflated(size_t zeros) {
    const std::vector<uint8_t> text(zeros, 0);
    // Starts as the capacity of `out`, the worst case for this input; `compress2` replaces it with
    // the length actually written, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(zeros));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, text.data(), static_cast<uLong>(zeros), 9);
    out.resize(size);
    return out;
}

// `png` with `extra` inserted after its header and again before its end.
std::vector<uint8_t> with_chunks(std::vector<uint8_t> png, const std::vector<uint8_t>& extra) {
    // Signature 8, chunk framing 12 and IHDR data 13 make 33 bytes.
    constexpr size_t kAfterHeader = 8 + 12 + 13;
    const size_t iend = png.size() - 12;
    // The later position goes first: inserting after the header would shift the end chunk and make
    // `iend` stale. The 12 bytes subtracted are the empty IEND chunk, which must be the last thing
    // in the file.
    png.insert(png.begin() + static_cast<ptrdiff_t>(iend), extra.begin(), extra.end());
    png.insert(png.begin() + kAfterHeader, extra.begin(), extra.end());
    return png;
}

// The reference for a plain file is libpng's simplified reader; an interlaced file must give the
// pixels of the same file written plainly (the simplified reader's 16-bit interlaced output is
// not those).
TEST(Picture, PngsOfEveryKindDecodeAsLibpngsSimplifiedReaderDoes) {
    const PngKind kinds[] = {
        {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
        {"RGB 8 with a colour key", PNG_COLOR_TYPE_RGB, 8, false, 0, true},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 4 with a key", PNG_COLOR_TYPE_GRAY, 4, false, 0, true},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette 8 with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, 0, true},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
        {"RGBA 8 interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
        {"RGB 8, sRGB gamma", PNG_COLOR_TYPE_RGB, 8, false, 0.45455},
        // Conversions of gamma round a little differently from the simplified reader's.
        {"RGB 8, linear", PNG_COLOR_TYPE_RGB, 8, false, 1.0},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16},
        {"RGB 16, sRGB gamma", PNG_COLOR_TYPE_RGB, 16, false, 0.45455},
        {"grey 16 interlaced, gamma 1/2.2", PNG_COLOR_TYPE_GRAY, 16, true, 1 / 2.2},
    };
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        PngKind plain = kind;
        plain.interlaced = false;
        Picture expected = simplified_read(png_written(plain));
        ASSERT_FALSE(expected.empty());
        // The plain file's own decode becomes the reference here; if that fails, the empty picture
        // makes the width check below fail.
        if (kind.interlaced) expected = DecodePicture(png_written(plain), 64).value_or(Picture{});
        std::string error;
        auto decoded = DecodePicture(png_written(kind), 64, &error);
        ASSERT_TRUE(decoded) << error;
        ASSERT_EQ(decoded->width, expected.width);
        ASSERT_EQ(decoded->height, expected.height);
        ASSERT_EQ(decoded->rgba.size(), expected.rgba.size());
        // Interlaced files are compared with the same decoder's output, so they must match exactly
        // even at 16 bits. Plain 16-bit or linear files may differ from libpng's reader by 2 per
        // sample.
        const bool converted = !kind.interlaced && (kind.depth == 16 || kind.gamma == 1.0);
        int worst = 0;
        for (size_t i = 0; i < expected.rgba.size(); ++i)
            worst = std::max(worst, std::abs(decoded->rgba[i] - expected.rgba[i]));
        EXPECT_LE(worst, converted ? 2 : 0);
    }
}

TEST(Picture, AncillaryPngChunksAreSkippedUnread) {
    const Picture original = pattern(20, 10);
    const std::vector<uint8_t> png = png_of(original);
    // Lays out the start shared by these chunks: the keyword, a zero byte that ends it, then the
    // rest.
    auto keyword = [](const std::string& k, std::vector<uint8_t> rest) {
        std::vector<uint8_t> d(k.begin(), k.end());
        d.push_back(0);
        d.insert(d.end(), rest.begin(), rest.end());
        return d;
    };
    std::vector<uint8_t> bomb = {0};  // compression method
    const std::vector<uint8_t> zeros = deflated(50'000'000);
    bomb.insert(bomb.end(), zeros.begin(), zeros.end());
    std::vector<uint8_t> itxt = {1, 0, 0, 0};  // compressed, method, no language, no keyword
    itxt.insert(itxt.end(), zeros.begin(), zeros.end());
    // After the method byte, 78 9c is a valid zlib header, but the low bits of ff announce a
    // reserved block type, so inflating fails at the first block.
    const std::vector<uint8_t> broken = {0, 0x78, 0x9c, 0xff, 0xff, 0xff};  // bad deflate data
    const struct Case {
        std::string name;
        std::vector<uint8_t> extra;
    } cases[] = {
        {"zTXt of 50 MB of zeros", chunk("zTXt", keyword("Comment", bomb))},
        {"iTXt of 50 MB of zeros", chunk("iTXt", keyword("Comment", itxt))},
        {"iCCP that does not inflate", chunk("iCCP", keyword("profile", broken))},
        {"tEXt and an unknown chunk",
         joined(chunk("tEXt", keyword("Title", {'x', 'y'})), chunk("prVt", {1, 2, 3}))},
        {"tEXt of 1.1 MB", chunk("tEXt", keyword("Title", std::vector<uint8_t>(1'100'000, 'a')))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto decoded = DecodePicture(with_chunks(png, c.extra), 512, &error);
        ASSERT_TRUE(decoded) << error;
        // The pixels must be those of the file without the extra chunks, whether the chunk is
        // huge, broken or unknown.
        EXPECT_EQ(decoded->rgba, original.rgba);
    }
}

// A progressive JPEG, and the same with its last scan written `extra` times more.
std::vector<uint8_t> progressive_jpeg(int extra) {
    std::vector<uint8_t> rgb(32 * 32 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), 32, 0, 32, TJPF_RGB, &jpeg, &size, TJSAMP_444, 90,
                TJFLAG_PROGRESSIVE);
    // Copies the bytes out before TurboJPEG's own buffer is freed.
    std::vector<uint8_t> b(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    size_t last_scan = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xff && b[i + 1] == 0xda) last_scan = i;
    // Runs from the last start-of-scan marker up to, but without, the two-byte end marker. It is a
    // separate copy because inserting a vector's own range into itself isn't allowed.
    const std::vector<uint8_t> scan(b.begin() + static_cast<ptrdiff_t>(last_scan), b.end() - 2);
    for (int i = 0; i < extra; ++i)
        b.insert(b.end() - 2, scan.begin(), scan.end());
    return b;
}

// The unrepeated file must decode first, which shows that the repeated scans cause the refusal.
// Its 32x32 size is well within the limit of 64, and 300 extra scans exceed the 200 allowed.
TEST(Picture, AJpegOfEndlessScansIsRefusedBeforeItIsDecoded) {
    std::string error;
    auto plain = DecodePicture(progressive_jpeg(0), 64, &error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->width, 32);
    EXPECT_FALSE(DecodePicture(progressive_jpeg(300), 64, &error));
    EXPECT_EQ(error, "JPEG: more than 200 scans");
}

TEST(Picture, ADecodeOverItsBudgetIsDroppedAndSaysSo) {
    for (const auto& bytes : {png_of(pattern(64, 64)), flat_jpeg(64, 64, 1, 2, 3)}) {
        platform::PictureLimits limits;
        platform::PictureFailure failure = platform::PictureFailure::None;
        std::string error;
        ASSERT_TRUE(DecodePicture(bytes, limits, &error, &failure)) << error;
        EXPECT_EQ(failure, platform::PictureFailure::None);

        // With a budget of zero the same bytes that just decoded must fail as `OverBudget`, not as
        // a bad picture.
        limits.max_decode_s = 0;
        EXPECT_FALSE(DecodePicture(bytes, limits, &error, &failure));
        EXPECT_EQ(failure, platform::PictureFailure::OverBudget);
        EXPECT_NE(error.find("passed the budget of 0 ms"), std::string::npos) << error;

        // Twenty bytes cut either picture short under default limits. `failure` still holds
        // `OverBudget` from the previous call, so this also checks that it is set anew.
        EXPECT_FALSE(
            DecodePicture({bytes.data(), 20}, platform::PictureLimits{}, &error, &failure));
        EXPECT_EQ(failure, platform::PictureFailure::Bad) << error;
    }
}

TEST(Picture, EncodeRefusesInconsistentPictures) {
    // Starts with content so that the check below proves a refused encode empties the output.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(platform::EncodePng(Picture{}, out));
    EXPECT_TRUE(out.empty());
    Picture short_rows = pattern(4, 4);
    // Leaves 63 bytes where 4x4 RGBA needs 64, so the size no longer agrees with the sides.
    short_rows.rgba.pop_back();
    EXPECT_FALSE(platform::EncodePng(short_rows, out));
}

}  // namespace
