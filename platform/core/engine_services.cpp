// The engine's services pump and the HTTP client it owns.
#include "platform/core/engine.h"
#include "platform/services/ads.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"

namespace platform {

Http& Engine::http() {
    // Made on first use, so the settings of the run (file, command line) are in place by then.
    if (!http_) http_ = std::make_unique<Http>(HttpLimitsFromSettings(settings()), &log());
    return *http_;
}

void Engine::set_http(std::unique_ptr<Http> h) {
    http_ = std::move(h);
}

void Engine::pump_services(double dt) {
    // Headless, waits on the network for up to the frame's real time while a transfer is in
    // flight; paced by a window's frame clock, takes what is ready.
    if (http_) http_->Pump(dt);
    ads_->Pump(dt);
}

}  // namespace platform
