// Decoding pictures that come from outside: good ones round-trip, bad ones are errors.

#include "platform/services/picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "http/sample_pictures.h"

namespace {

using platform::DecodePicture;
using platform::Picture;
using testing_http::flat_jpeg;
using testing_http::pattern;
using testing_http::png_of;

// Writes v with its highest byte first, as PNG stores numbers: 5000 is 0x1388 and becomes 00 00 13
// 88. The vector must already hold at + 4 bytes; it is not grown.
void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, with a valid header checksum, so only the size check
// can refuse it. IHDR data starts at byte 16; its CRC covers the type and the data.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = png_of(pattern(1, 1));
    // The signature takes 8 bytes, the chunk length 4 and the type 4, so the width is at 16 and
    // the height at 20. The 13 data bytes end at 29, where the checksum goes. It covers 17 bytes
    // from offset 12: 4 of type and 13 of data, so it must be computed after both sizes are
    // written.
    put_be32(b, 16, width);
    put_be32(b, 20, height);
    put_be32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));
    return b;
}

// A JPEG whose frame header (SOF0: FF C0, length, precision, height, width) claims another size.
std::vector<uint8_t> jpeg_claiming(uint16_t width, uint16_t height) {
    std::vector<uint8_t> b = flat_jpeg(8, 8, 10, 20, 30);
    // Starts after the two-byte start-of-image marker. The bound keeps b[i + 8], the last byte
    // written, inside the vector.
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xff && b[i + 1] == 0xc0) {
            // Marker, length and precision take 5 bytes, so the height comes first at i + 5 and
            // the width at i + 7. 60000 is 0xEA60 and is stored as EA 60.
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return b;
        }
    }
    // Records a failure without leaving the function, which still has to return a vector.
    ADD_FAILURE() << "no SOF0 marker";
    return b;
}

// Takes its argument by value, so the caller's full picture stays whole for the other cases.
std::vector<uint8_t> first_half(std::vector<uint8_t> b) {
    b.resize(b.size() / 2);
    return b;
}

TEST(Picture, PngRoundTripsThroughEncodeAndDecode) {
    // Two of the sizes are not square, so swapped sides would show, and 1x1 is the smallest
    // picture there is.
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {64, 17}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Picture original = pattern(w, h);
        std::string error;
        auto decoded = DecodePicture(png_of(original), 4096, &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, w);
        EXPECT_EQ(decoded->height, h);
        EXPECT_EQ(decoded->rgba, original.rgba);
    }
}

TEST(Picture, JpegDecodesToOpaqueRgba) {
    std::string error;
    auto decoded = DecodePicture(flat_jpeg(24, 10, 30, 160, 220), 4096, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width, 24);
    EXPECT_EQ(decoded->height, 10);
    // 24 x 10 pixels of 4 bytes make 960. The loop below steps by whole pixels and relies on this.
    ASSERT_EQ(decoded->rgba.size(), 24u * 10 * 4);
    for (size_t i = 0; i < decoded->rgba.size(); i += 4) {
        EXPECT_NEAR(decoded->rgba[i], 30, 6);
        EXPECT_NEAR(decoded->rgba[i + 1], 160, 6);
        EXPECT_NEAR(decoded->rgba[i + 2], 220, 6);
        EXPECT_EQ(decoded->rgba[i + 3], 255);
    }
}

TEST(Picture, SideLimitIsInclusive) {
    for (const auto& bytes : {png_of(pattern(16, 8)), flat_jpeg(16, 8, 1, 2, 3)}) {
        // For a 16x8 picture, a limit of 16 passes and 15 fails on the width alone. This call also
        // shows that the error argument can be left out.
        EXPECT_TRUE(DecodePicture(bytes, 16));
        std::string error;
        EXPECT_FALSE(DecodePicture(bytes, 15, &error));
        EXPECT_EQ(error, "picture is 16x8, outside 1..15 per side");
    }
}

TEST(Picture, BadBytesAreErrorsNotCrashes) {
    const std::vector<uint8_t> png = png_of(pattern(64, 64));
    const std::vector<uint8_t> jpeg = flat_jpeg(64, 64, 1, 2, 3);
    // The claimed sizes must be refused by what the header says, as the data behind them is tiny.
    // 5000x1 has few pixels, so it is the limit on a side that catches it, not the area. The JPEG
    // without a frame goes straight from its start marker to its end marker and so has no size to
    // report.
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

TEST(Picture, EncodeRefusesInconsistentPictures) {
    // Filled beforehand, so the check that it is empty proves that a failed encode clears old
    // contents.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(platform::EncodePng(Picture{}, out));
    EXPECT_TRUE(out.empty());
    Picture short_rows = pattern(4, 4);
    // 4x4 pixels need 64 bytes; this leaves 63, which no longer agrees with the stated size.
    short_rows.rgba.pop_back();
    EXPECT_FALSE(platform::EncodePng(short_rows, out));
}

}  // namespace
