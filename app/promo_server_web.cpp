// The promotion catalogue in the browser: the page's own server (scripts/web) serves the promo
// folder's files as static files at <page origin>/promo/, with "{base}" in the XML files written
// as that address, so the game fetches the same feed over the page's own HTTP. No server runs
// inside the page.

#include <emscripten.h>

#include <cstdlib>

#include "app/promo_server.h"
#include "platform/services/settings.h"

namespace app {

namespace {

const char* const kFeedKeys[] = {"promo.feed_url.android", "promo.feed_url.ios",
                                 "promo.feed_url.web"};

// clang-format off
EM_JS(void, patrol_page_origin, (char* to, int size), {
    stringToUTF8(typeof location === "undefined" ? "" : location.origin, to, size);
});
// clang-format on

}  // namespace

struct PromoServer::Impl {
    std::string base;
    int port = 0;
};

PromoServer::PromoServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<PromoServer> PromoServer::Start(const std::string&, std::string& error) {
    char origin[512] = {};
    patrol_page_origin(origin, sizeof origin);
    const std::string page = origin;
    if (page.rfind("http://", 0) != 0 && page.rfind("https://", 0) != 0) {
        error = "promotion server: the page has no web origin to serve the feed from";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->base = page + "/promo";
    const size_t colon = page.rfind(':');
    impl->port =
        colon > 5 ? std::atoi(page.c_str() + colon + 1) : (page.rfind("https", 0) == 0 ? 443 : 80);
    return std::unique_ptr<PromoServer>(new PromoServer(std::move(impl)));
}

PromoServer::~PromoServer() = default;

int PromoServer::port() const {
    return impl_->port;
}

std::string PromoServer::base_url() const {
    return impl_->base;
}

std::unique_ptr<PromoServer> ServeBundledPromo(platform::Settings& settings,
                                               const std::string& folder, std::string& error) {
    const platform::Settings defaults;
    for (const char* key : kFeedKeys) {
        if (settings.Get(key) != defaults.Get(key)) return nullptr;
    }
    std::unique_ptr<PromoServer> server = PromoServer::Start(folder, error);
    if (!server) return nullptr;
    settings.Set("promo.feed_url.android", server->url(kAndroidFeed));
    settings.Set("promo.feed_url.ios", server->url(kIosFeed));
    settings.Set("promo.feed_url.web", server->url(kAndroidFeed));
    return server;
}

}  // namespace app
