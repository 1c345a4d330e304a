/*
 * Runs a small HTTP server on the loopback address that hands out feeds and images from one
 * folder, and can point the game's feed settings at it. Starting has a fixed order: set the route,
 * bind a port, compose the base address from it, then let a thread accept requests. The route
 * handler reads the folder and the base address off the caller's thread, and neither changes once
 * that thread has started.
 */
#include "app/promo_server.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/services/settings.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// File names only from this alphabet, with no empty segment and no "..": nothing outside the
// folder can be named.
const char* const kFileRoute = R"(/((?:[A-Za-z0-9_\-]+/)*[A-Za-z0-9_\-]+\.(xml|png|jpg|jpeg)))";

// The test for a changed setting goes by these names; a key added here needs its own Set in
// ServeBundledPromo.
const char* const kFeedKeys[] = {"promo.feed_url.android", "promo.feed_url.ios",
                                 "promo.feed_url.web"};

// The route admits four extensions, so what is neither xml nor png here is jpg or jpeg, and both
// share one type.
std::string content_type(const std::string& extension) {
    if (extension == "xml") return "application/xml";
    if (extension == "png") return "image/png";
    return "image/jpeg";
}

bool read_file(const fs::path& path, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself holds "from" is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

struct PromoServer::Impl {
    httplib::Server server;
    std::thread thread;
    fs::path folder;
    std::string base;
    int port = 0;
};

PromoServer::PromoServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<PromoServer> PromoServer::Start(const std::string& folder, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "promotion server: no folder " + folder;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->folder = fs::path(folder);
    // A few threads are plenty for a handful of widgets; one request per connection, so an idle
    // kept-alive connection never holds a thread that the next request needs.
    impl->server.new_task_queue = [] { return new httplib::ThreadPool(4); };
    impl->server.set_keep_alive_max_count(1);
    // The handler and the thread keep this raw pointer; the Impl stays at its heap address when
    // the unique_ptr moves into the PromoServer.
    Impl* self = impl.get();
    impl->server.Get(kFileRoute, [self](const httplib::Request& req, httplib::Response& res) {
        const std::string relative = req.matches[1];
        const std::string extension = req.matches[2];
        std::string body;
        if (!read_file(self->folder / relative, body)) {
            res.status = 404;
            return;
        }
        if (extension == "xml") replace_all(body, "{base}", self->base);
        res.set_content(body, content_type(extension).c_str());
    });
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) {
        error = "promotion server: no loopback port to listen on";
        return nullptr;
    }
    impl->base = "http://127.0.0.1:" + std::to_string(impl->port);
    impl->thread = std::thread([self] { self->server.listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so wait for it.
    while (!impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<PromoServer>(new PromoServer(std::move(impl)));
}

PromoServer::~PromoServer() {
    // The order matters: stop() ends the accept loop, join() waits for the thread, and after that
    // the Impl it uses can be freed.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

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
        // One changed key is enough to leave all three alone. The error text is not touched, which
        // tells this null from a failed start.
        if (settings.Get(key) != defaults.Get(key)) return nullptr;
    }
    std::unique_ptr<PromoServer> server = PromoServer::Start(folder, error);
    if (!server) return nullptr;
    // Set once the server runs, so a failed start leaves the settings as they were.
    settings.Set("promo.feed_url.android", server->url(kAndroidFeed));
    settings.Set("promo.feed_url.ios", server->url(kIosFeed));
    settings.Set("promo.feed_url.web", server->url(kAndroidFeed));
    return server;
}

}  // namespace app
