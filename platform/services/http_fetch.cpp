// The HTTP service in a browser, on its fetch (the web build's backend in place of libcurl).
//
// Paced by the frame clock (the game played in the page), a transfer is a fetch of the page's
// own, streamed: the bytes wait on the JavaScript side and each Pump takes at most a mebibyte of
// them. Headless pacing (a scenario run in the page) cannot wait on the network inside a frame,
// as the browser delivers nothing until the frame returns, so there the first Pump after a
// transfer starts makes it as one synchronous request: a run sees each download done at the same
// frame every time, as headless runs on loopback do. The page runs on one thread: pictures are
// decoded inside the Pump in which they arrive.
//
// The limits hold where fetch lets them: schemes (the final URL's too, after the redirects the
// browser follows), the body's cap while it arrives, the connect and total time-outs; no
// redirects at all when max_redirects is 0. What the browser refuses (CORS, mixed content, no
// network) is one error line.

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <vector>

#include "platform/services/http.h"
#include "platform/services/log.h"

namespace platform {
namespace {

// clang-format off
// The fetches in flight, by number, on the JavaScript side: their state (0 running, 1 done),
// status, announced length, received chunks and error.
EM_JS(void, patrol_fetch_start, (int id, const char* url, double cap, double connect_ms,
                                 double total_ms, int follow, int sync), {
    const fetches = Module.patrolFetches || (Module.patrolFetches = new Map());
    const f = {state: 0, status: 0, length: -1, chunks: [], size: 0, error: "", url: UTF8ToString(url)};
    fetches.set(id, f);
    const end = (error) => { if (f.state === 0) { f.state = 1; f.error = error; } };
    const checkFinal = (finalUrl) => {
        if (finalUrl && !/^https?:/i.test(finalUrl)) {
            end("redirect refused: the final URL is not http or https");
            return false;
        }
        return true;
    };
    if (sync) {
        if (typeof XMLHttpRequest === "undefined") return end("no HTTP in this environment");
        const x = new XMLHttpRequest();
        try {
            x.open("GET", f.url, false);
            x.overrideMimeType("text/plain; charset=x-user-defined");
            x.send();
        } catch (e) {
            return end("the browser did not fetch the URL (no network, CORS or mixed content)");
        }
        f.status = x.status;
        if (!checkFinal(x.responseURL)) return;
        if (x.status >= 400) return end("HTTP " + x.status);
        const text = x.responseText;
        if (text.length > cap) return end("body exceeds the limit of " + cap + " bytes");
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 255;
        f.chunks.push(bytes);
        f.size = bytes.length;
        f.length = bytes.length;
        if (x.status < 200 || x.status >= 300) return end("HTTP " + x.status);
        return end("");
    }
    if (typeof fetch === "undefined") return end("no HTTP in this environment");
    const control = new AbortController();
    f.abort = () => control.abort();
    let why = "";
    const connect = setTimeout(() => { why = "connection timed out"; control.abort(); }, connect_ms);
    const total = setTimeout(() => { why = "operation timed out"; control.abort(); }, total_ms);
    const finish = (error) => { clearTimeout(connect); clearTimeout(total); end(error); };
    fetch(f.url, {signal: control.signal, redirect: follow ? "follow" : "error",
                  credentials: "omit"}).then((response) => {
        clearTimeout(connect);
        f.status = response.status;
        if (!checkFinal(response.url)) return finish(f.error);
        if (response.status >= 400) { control.abort(); return finish("HTTP " + response.status); }
        const announced = Number(response.headers.get("Content-Length") || -1);
        f.length = announced;
        if (announced > cap) {
            control.abort();
            return finish("body exceeds the limit of " + cap + " bytes");
        }
        const reader = response.body.getReader();
        const next = () => reader.read().then(({done, value}) => {
            if (f.state !== 0) return;
            if (done) {
                return finish(response.status < 200 || response.status >= 300
                              ? "HTTP " + response.status : "");
            }
            if (f.size + value.length > cap) {
                control.abort();
                return finish("body exceeds the limit of " + cap + " bytes");
            }
            f.chunks.push(value);
            f.size += value.length;
            next();
        });
        return next();
    }).catch((e) => {
        finish(why || (!follow && f.status === 0 ? "redirect refused or the browser did not fetch the URL"
                                                 : "the browser did not fetch the URL (no network, CORS or mixed content)"));
    });
});

// 0 running, 1 done; the status, the announced length and the bytes waiting.
EM_JS(int, patrol_fetch_state, (int id, double* status, double* length, double* waiting), {
    const f = Module.patrolFetches.get(id);
    HEAPF64[status >> 3] = f.status;
    HEAPF64[length >> 3] = f.length;
    HEAPF64[waiting >> 3] = f.size;
    return f.state;
});

// Moves up to `most` waiting bytes into `to`; returns how many.
EM_JS(int, patrol_fetch_take, (int id, uint8_t* to, int most), {
    const f = Module.patrolFetches.get(id);
    let taken = 0;
    while (f.chunks.length && taken < most) {
        const c = f.chunks[0];
        const n = Math.min(c.length, most - taken);
        HEAPU8.set(c.subarray(0, n), to + taken);
        taken += n;
        if (n === c.length) f.chunks.shift(); else f.chunks[0] = c.subarray(n);
    }
    f.size -= taken;
    return taken;
});

EM_JS(void, patrol_fetch_error, (int id, char* to, int size), {
    stringToUTF8(Module.patrolFetches.get(id).error, to, size);
});

EM_JS(void, patrol_fetch_end, (int id), {
    const f = Module.patrolFetches.get(id);
    if (f && f.abort && f.state === 0) { f.state = 1; f.abort(); }
    Module.patrolFetches.delete(id);
});
// clang-format on

const float kAlmostDone = std::nextafter(1.0f, 0.0f);
constexpr size_t kBytesPerFrame = size_t{1} << 20;

// Empty when `url` is an absolute http or https URL; else why not (as the native service says).
std::string check_url(const std::string& url) {
    const size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool named = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    const std::string shown = "\"" + url.substr(0, 120) + (url.size() > 120 ? "...\"" : "\"");
    if (!named) return "bad URL " + shown + ": no scheme";
    if (scheme != "http" && scheme != "https")
        return "refused URL " + shown + ": only http and https are fetched";
    if (url.compare(colon, 3, "://") != 0 || url.size() <= colon + 3)
        return "bad URL " + shown + ": no host";
    return {};
}

struct Transfer {
    int id = 0;         // the fetch's number on the JavaScript side
    size_t number = 0;  // in the order the transfers were asked for
    std::weak_ptr<Download> download;
    std::shared_ptr<Download> staged;  // a replay: handed over later
    bool picture = false;
    bool started = false;  // headless: made at the next Pump
    size_t cap = 0;
    std::string body;
};

}  // namespace

struct Http::Impl {
    HttpLimits limits;
    Log* log = nullptr;
    std::vector<Transfer> transfers;
    size_t next_number = 0;
    FinishObserver observer;
    bool holding = false;
    bool frame_clock = false;
    struct Held {
        size_t number;
        std::weak_ptr<Download> download;
        std::shared_ptr<Download> result;
        bool release = false;
    };
    std::vector<Held> held;

    Impl(HttpLimits l, Log* lg) : limits(l), log(lg) {}
    ~Impl() {
        for (Transfer& t : transfers) {
            if (auto d = t.download.lock()) {
                d->error = "download abandoned: the HTTP service shut down";
                d->done = true;
            }
            if (t.started) patrol_fetch_end(t.id);
        }
    }

    void begin(Transfer& t) {
        static int next_id = 1;
        t.id = next_id++;
        t.started = true;
        std::shared_ptr<Download> d = t.download.lock();
        patrol_fetch_start(t.id, d ? d->url.c_str() : "", static_cast<double>(t.cap),
                           limits.connect_timeout_s * 1000, limits.total_timeout_s * 1000,
                           limits.max_redirects > 0, frame_clock ? 0 : 1);
    }

    std::shared_ptr<Download> start(const std::string& url, bool picture) {
        const size_t number = next_number++;
        auto d = std::make_shared<Download>();
        d->url = url;
        if (std::string why = check_url(url); !why.empty()) {
            d->error = std::move(why);
            d->done = true;
            return d;
        }
        Transfer t;
        t.number = number;
        t.download = d;
        if (holding) {
            t.staged = std::make_shared<Download>();
            t.staged->url = url;
        }
        t.picture = picture;
        t.cap = picture ? limits.max_picture_bytes : limits.max_text_bytes;
        transfers.push_back(std::move(t));
        if (frame_clock) begin(transfers.back());
        return d;
    }

    // Takes what has arrived of `t` (at most `budget` bytes; updated); true once it has ended.
    bool advance(Transfer& t, size_t& budget) {
        std::shared_ptr<Download> live = t.download.lock();
        if (!live) return true;
        if (!t.started) begin(t);
        Download* d = t.staged ? t.staged.get() : live.get();
        double status = 0, length = 0, waiting = 0;
        int state = patrol_fetch_state(t.id, &status, &length, &waiting);
        while (waiting > 0 && budget > 0) {
            const size_t n = std::min(static_cast<size_t>(waiting), budget);
            const size_t at = t.body.size();
            t.body.resize(at + n);
            const auto got = static_cast<size_t>(patrol_fetch_take(
                t.id, reinterpret_cast<uint8_t*>(&t.body[at]), static_cast<int>(n)));
            t.body.resize(at + got);
            budget -= got;
            state = patrol_fetch_state(t.id, &status, &length, &waiting);
        }
        if (length > 0)
            d->progress = std::min(static_cast<float>(static_cast<double>(t.body.size()) / length),
                                   kAlmostDone);
        if (state == 0 || waiting > 0) return false;
        char error[256] = {};
        patrol_fetch_error(t.id, error, sizeof error);
        finish(t, *d, static_cast<long>(status), error);
        patrol_fetch_end(t.id);
        return true;
    }

    void finish(Transfer& t, Download& d, long status, std::string error) {
        if (error.empty() && t.picture) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(t.body.data());
            PictureLimits p;
            p.max_side = limits.max_picture_side;
            p.max_decode_s = limits.max_decode_s;
            std::string why;
            PictureFailure failure = PictureFailure::None;
            std::optional<Picture> picture =
                DecodePicture(std::span<const uint8_t>(bytes, t.body.size()), p, &why, &failure);
            if (picture) {
                d.picture = std::move(*picture);
            } else {
                if (failure == PictureFailure::OverBudget && log)
                    log->write("http: picture \"" + d.url + "\" dropped: " + why);
                error = "picture does not decode: " + why;
            }
        } else if (error.empty()) {
            d.text = std::move(t.body);
        }
        d.status = status;
        d.error = std::move(error);
        if (d.error.empty()) d.progress = 1.0f;
        d.done = true;
        if (t.staged) {
            held.push_back({t.number, t.download, std::move(t.staged)});
        } else if (observer) {
            observer(t.number, d.url);
        }
    }

    void hand_over() {
        std::erase_if(held, [this](Held& h) {
            if (!h.release) return false;
            if (std::shared_ptr<Download> d = h.download.lock()) {
                *d = std::move(*h.result);
                if (observer) observer(h.number, d->url);
            }
            return true;
        });
    }

    void advance_all() {
        size_t budget = frame_clock ? kBytesPerFrame : static_cast<size_t>(-1);
        std::erase_if(transfers, [&](Transfer& t) {
            const bool ended = advance(t, budget);
            if (ended && t.started && t.download.expired()) patrol_fetch_end(t.id);
            return ended;
        });
    }
};

Http::Http(HttpLimits limits, Log* log) : impl_(std::make_unique<Impl>(limits, log)) {}
Http::~Http() = default;
Http::Http(Http&&) noexcept = default;
Http& Http::operator=(Http&&) noexcept = default;

std::shared_ptr<Download> Http::GetText(const std::string& url) {
    return impl_->start(url, false);
}
std::shared_ptr<Download> Http::GetPicture(const std::string& url) {
    return impl_->start(url, true);
}

bool Http::busy() const {
    return impl_ && std::any_of(impl_->transfers.begin(), impl_->transfers.end(),
                                [](const Transfer& t) { return !t.download.expired(); });
}

const HttpLimits& Http::limits() const {
    return impl_->limits;
}

void Http::set_finish_observer(FinishObserver observer) {
    impl_->observer = std::move(observer);
}

void Http::HoldFinished() {
    impl_->holding = true;
}

std::string Http::WaitFinished(size_t n, double, std::string* url) {
    Impl& m = *impl_;
    if (n >= m.next_number) return "transfer " + std::to_string(n) + " was never started";
    // The page cannot wait for the network here: a transfer not yet made is made now,
    // synchronously; one in flight as a fetch has not finished.
    auto it = std::find_if(m.transfers.begin(), m.transfers.end(),
                           [n](const Transfer& t) { return t.number == n; });
    if (it != m.transfers.end()) {
        size_t budget = static_cast<size_t>(-1);
        if (!m.advance(*it, budget)) return "transfer " + std::to_string(n) + " has not finished";
        m.transfers.erase(it);
    }
    for (const Impl::Held& h : m.held) {
        if (h.number != n) continue;
        if (url) *url = h.result->url;
        return {};
    }
    return "transfer " + std::to_string(n) + " ended without a network result";
}

void Http::HandOver(size_t n) {
    for (Impl::Held& h : impl_->held)
        if (h.number == n) h.release = true;
}

void Http::PaceByFrameClock(const std::function<std::thread(std::function<void()>)>&) {
    // One thread: pictures decode inside the Pump (no worker to start).
    Impl& m = *impl_;
    m.frame_clock = true;
    for (Transfer& t : m.transfers)
        if (!t.started) m.begin(t);
}

void Http::Pump(double) {
    if (!impl_) return;
    impl_->hand_over();
    impl_->advance_all();
}

}  // namespace platform
