// The download bounds as deployment settings.

#include <limits>

#include "platform/services/http.h"
#include "platform/services/settings.h"

namespace platform {
namespace {

double positive_seconds(const Settings& s, const char* key, double fallback) {
    const double v = s.GetDouble(key, fallback);
    return v > 0 ? v : fallback;
}

size_t positive_bytes(const Settings& s, const char* key, size_t fallback) {
    // Read as a double so that values beyond an int (a few GiB) still parse; the cap is only
    // ever compared with body sizes.
    const double v = s.GetDouble(key, static_cast<double>(fallback));
    if (!(v >= 1)) return fallback;
    if (v >= static_cast<double>(std::numeric_limits<size_t>::max() / 2)) return fallback;
    return static_cast<size_t>(v);
}

}  // namespace

HttpLimits HttpLimitsFromSettings(const Settings& settings) {
    HttpLimits d;
    HttpLimits out;
    out.connect_timeout_s =
        positive_seconds(settings, "http.connect_timeout_s", d.connect_timeout_s);
    out.total_timeout_s = positive_seconds(settings, "http.total_timeout_s", d.total_timeout_s);
    out.max_text_bytes = positive_bytes(settings, "http.max_text_bytes", d.max_text_bytes);
    out.max_picture_bytes = positive_bytes(settings, "http.max_picture_bytes", d.max_picture_bytes);
    const int redirects = settings.GetInt("http.max_redirects", d.max_redirects);
    out.max_redirects = redirects >= 0 ? redirects : d.max_redirects;
    const int side = settings.GetInt("http.max_picture_side", d.max_picture_side);
    out.max_picture_side = side > 0 ? side : d.max_picture_side;
    out.max_decode_s =
        positive_seconds(settings, "http.max_decode_ms", d.max_decode_s * 1000) / 1000;
    return out;
}

}  // namespace platform
