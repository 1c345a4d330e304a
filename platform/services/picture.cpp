/*
 * Turns PNG or JPEG bytes into tightly packed RGBA pixels, and such pixels back into PNG. Decoding
 * picks a library by the leading bytes, reads the header, checks the sides and only then allocates
 * and fills the pixel buffer. Each failure on that path ends as nullopt, with a one-line reason if
 * the caller passed an error string. Encoding reports failure by returning false and leaves the
 * output empty.
 */
#include "platform/services/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

std::optional<Picture> decode_png(std::span<const uint8_t> bytes, int max_side,
                                  std::string* error) {
    // The simplified API does its own setjmp/longjmp inside libpng; errors come back as
    // a false return with the text in image.message.
    png_image image;
    // libpng expects the struct zeroed, with the version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string text = "PNG: " + one_line(image.message);
        png_image_free(&image);
        return fail(error, std::move(text));
    }
    // From here on the image owns libpng state, so a return before finish_read has to free it.
    if (!side_ok(image.width, image.height, max_side, error)) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Four bytes a pixel in this format: 512x512 takes 1048576 bytes. The format must be set
    // first, because the macro reads it.
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // finish_read frees the image's internals whether it succeeds or not.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        std::string text = "PNG: " + one_line(image.message);
        png_image_free(&image);
        return fail(error, std::move(text));
    }
    return picture;
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<Picture> decode_jpeg(std::span<const uint8_t> bytes, int max_side,
                                   std::string* error) {
    // The deleter releases the decompressor on every return path below.
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    // With no handle to ask, the null argument fetches the library's global error text.
    if (!handle) return fail(error, "JPEG: " + one_line(tjGetErrorStr2(nullptr)));
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    const auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsamp,
                            &colorspace) != 0) {
        return fail(error, "JPEG: " + one_line(tjGetErrorStr2(handle.get())));
    }
    if (!side_ok(width, height, max_side, error)) return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    // Widening before multiplying keeps the product out of int, which 32768x32768x4 would
    // overflow.
    picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A warning (a truncated or damaged stream, filled in with grey) counts as a failure too:
    // a half-grey thumbnail is not a picture we want to show.
    if (tjDecompress2(handle.get(), bytes.data(), size, picture.rgba.data(), width, 0, height,
                      TJPF_RGBA, TJFLAG_STOPONWARNING) != 0) {
        return fail(error, "JPEG: " + one_line(tjGetErrorStr2(handle.get())));
    }
    return picture;
}

}  // namespace

std::optional<Picture> DecodePicture(std::span<const uint8_t> bytes, int max_side,
                                     std::string* error) {
    // The signature only chooses the decoder; a damaged file with a good signature still fails
    // inside it.
    if (starts_with(bytes, kPngMagic)) return decode_png(bytes, max_side, error);
    if (starts_with(bytes, kJpegMagic)) return decode_jpeg(bytes, max_side, error);
    return fail(error,
                "picture is neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)");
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
