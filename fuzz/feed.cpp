// The promotion feed read from text: any bytes either read as entries or are refused, and what a
// widget would write of an entry to the log stays one line.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/log.h"
#include "promo/promo_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto feed = game::ReadPromoFeed(text, &error);
    if (!feed) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    for (const game::PromoEntry& entry : feed->games) {
        for (const auto* field : {&entry.promoText, &entry.thumbURL, &entry.Link}) {
            if (!*field) continue;
            const std::string line = platform::escape_text(**field);
            for (char c : line)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        }
    }
    return 0;
}
