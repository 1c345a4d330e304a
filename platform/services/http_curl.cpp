// The HTTP service on libcurl's multi interface, driven by Http::Pump from the main thread; in a
// window its pictures decode on a worker (platform/services/picture_worker.h).

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "platform/services/http.h"
#include "platform/services/log.h"
#include "platform/services/picture_worker.h"

namespace platform {
namespace {

// Progress stays below this until the download has succeeded.
const float kAlmostDone = std::nextafter(1.0f, 0.0f);

// Pictures the worker holds at once (waiting, being decoded, or decoded and not yet handed over).
constexpr size_t kWorkerJobs = 3;
// Bytes of bodies one Pump takes in when the frame clock paces it: receiving costs the frame about
// a millisecond a megabyte, so a big picture arrives over a few frames instead of stalling one.
constexpr size_t kBytesPerFrame = size_t{1} << 20;

// Error texts become log lines: one line, and a URL from outside kept short and printable.
std::string one_line(std::string s) {
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A URL in double quotes, its first characters only; control characters, quotes and
// backslashes in it are written as %XX, so that the quotes end where the URL does.
std::string quoted(const std::string& url) {
    constexpr size_t kMax = 120;
    std::string out = "\"";
    for (size_t i = 0; i < url.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (url.size() > kMax) out.append("...");
    out.push_back('"');
    return out;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Empty when `url` is an http or https URL that libcurl can parse; else why not.
std::string check_url(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return "out of memory";
    std::string why;
    char* scheme = nullptr;
    if (CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        why = std::string("bad URL ") + quoted(url) + ": " + curl_url_strerror(rc);
    } else if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
        why = "bad URL " + quoted(url) + ": no scheme";
    } else {
        std::string s = scheme;
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (s != "http" && s != "https") {
            why = "refused URL " + quoted(url) + ": only http and https are fetched";
        }
    }
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return why;
}

struct Transfer {
    CURL* easy = nullptr;
    size_t number = 0;  // in the order the transfers were asked for
    std::weak_ptr<Download> download;
    // In a replay: what the download will read, filled here and handed over later.
    std::shared_ptr<Download> staged;
    bool picture = false;
    size_t cap = 0;
    std::string body;
    bool over_cap = false;
    long refused_status = 0;  // a status >= 400 seen when its body began
    char errbuf[CURL_ERROR_SIZE] = {};
    // Paced by the frame clock: what this Pump may still receive, shared by every transfer, and
    // whether this transfer waits for the next Pump to go on.
    size_t* frame_bytes = nullptr;
    bool paused = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::shared_ptr<Download> d = t.download.lock();
    if (!d) return CURL_WRITEFUNC_ERROR;  // nobody is waiting for it any more
    // An error page is not worth receiving.
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        t.refused_status = status;
        return CURL_WRITEFUNC_ERROR;
    }
    // libcurl enforces its own file-size limit only when the length is announced; a chunked or
    // unannounced body is capped here.
    if (bytes > t.cap - t.body.size()) {
        t.over_cap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Over this frame's share: libcurl keeps the piece and hands it again once resumed.
    if (t.frame_bytes) {
        if (bytes > *t.frame_bytes) {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        *t.frame_bytes -= bytes;
    }
    t.body.append(data, bytes);
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
        const double ratio = static_cast<double>(t.body.size()) / static_cast<double>(length);
        (t.staged ? *t.staged : *d).progress = std::min(static_cast<float>(ratio), kAlmostDone);
    }
    return bytes;
}

}  // namespace

struct Http::Impl {
    HttpLimits limits;
    Log* log = nullptr;
    CURLM* multi = nullptr;
    // Owned here; each easy handle points at its Transfer through CURLOPT_PRIVATE and the write
    // callback's user data, so the Transfer must not move: hence unique_ptr.
    std::vector<std::unique_ptr<Transfer>> transfers;
    size_t next_number = 0;
    FinishObserver observer;
    bool holding = false;
    bool frame_clock = false;             // a window: Pump takes what is ready and never waits
    size_t frame_bytes = kBytesPerFrame;  // left to receive in this Pump, when paced by frames
    // Finished transfers held back in a replay, until handed over.
    struct Held {
        size_t number;
        std::weak_ptr<Download> download;
        std::shared_ptr<Download> result;
        bool release = false;
    };
    std::vector<Held> held;
    // Pictures whose transfer has finished, waiting for the worker or decoding on it, in the
    // order their transfers finished.
    struct Decoding {
        size_t number;
        std::weak_ptr<Download> download;
        long status;
        std::string bytes;  // until the worker takes them
        bool submitted = false;
    };
    std::deque<Decoding> decoding;
    std::unique_ptr<PictureWorker> worker;

    Impl(HttpLimits l, Log* lg) : limits(l), log(lg) {
        init_curl_once();
        multi = curl_multi_init();
    }

    ~Impl() {
        worker.reset();  // its decode in hand finishes first
        for (Decoding& p : decoding) {
            if (auto d = p.download.lock()) {
                d->error = "download abandoned: the HTTP service shut down";
                d->done = true;
            }
        }
        for (auto& t : transfers) {
            if (auto d = t->download.lock()) {
                d->error = "download abandoned: the HTTP service shut down";
                d->done = true;
            }
            release(*t);
        }
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    void release(Transfer& t) {
        if (!t.easy) return;
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }

    std::shared_ptr<Download> start(const std::string& url, bool picture) {
        const size_t number = next_number++;
        auto d = std::make_shared<Download>();
        d->url = url;
        auto fail = [&](std::string why) {
            d->error = std::move(why);
            d->done = true;
            return d;
        };
        if (std::string why = check_url(url); !why.empty()) return fail(std::move(why));
        if (!multi) return fail("HTTP service unavailable: libcurl did not start");

        auto t = std::make_unique<Transfer>();
        t->number = number;
        t->download = d;
        if (holding) {
            t->staged = std::make_shared<Download>();
            t->staged->url = url;
        }
        t->picture = picture;
        t->cap = picture ? limits.max_picture_bytes : limits.max_text_bytes;
        if (frame_clock && !holding) t->frame_bytes = &frame_bytes;
        t->easy = curl_easy_init();
        if (!t->easy) return fail("HTTP service unavailable: libcurl did not start");

        CURL* e = t->easy;
        const auto ms = [](double s) { return static_cast<long>(std::max(0.0, s) * 1000.0); };
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS,
                         static_cast<long>(std::max(0, limits.max_redirects)));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, ms(limits.connect_timeout_s)));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, ms(limits.total_timeout_s)));
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            curl_easy_cleanup(e);
            t->easy = nullptr;
            return fail("HTTP service could not start the transfer of " + quoted(url));
        }
        transfers.push_back(std::move(t));
        return d;
    }

    PictureLimits picture_limits() const {
        PictureLimits p;
        p.max_side = limits.max_picture_side;
        p.max_decode_s = limits.max_decode_s;
        return p;
    }

    // The error text of a picture that did not decode; one that passed its budget is named on
    // the log too.
    std::string picture_error(const std::string& url, const std::string& why,
                              PictureFailure failure) {
        if (failure == PictureFailure::OverBudget && log)
            log->write("http: picture " + quoted(url) + " dropped: " + why);
        return "picture does not decode: " + why;
    }

    // Fills in the Download of a transfer libcurl has finished.
    void finish(Transfer& t, CURLcode result) {
        std::shared_ptr<Download> live = t.download.lock();
        if (!live) return;
        Download* d = t.staged ? t.staged.get() : live.get();
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        std::string error;
        if (t.refused_status >= 400 || status >= 400) {
            error = "HTTP " + std::to_string(std::max(t.refused_status, status));
        } else if (t.over_cap || result == CURLE_FILESIZE_EXCEEDED) {
            error = "body exceeds the limit of " + std::to_string(t.cap) + " bytes";
        } else if (result != CURLE_OK) {
            error = one_line(t.errbuf[0] ? t.errbuf : curl_easy_strerror(result));
            // A redirect to a scheme we do not follow: say so, curl's text alone reads oddly.
            if (result == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
                error = "redirect refused: " + error;
            }
        } else if (status < 200 || status >= 300) {
            error = "HTTP " + std::to_string(status);  // e.g. a redirect without a Location
        } else if (t.picture && worker && !t.staged) {
            // Handed over once the worker has decoded it (a replay decodes here: it hands
            // every transfer over at a recorded frame).
            decoding.push_back({t.number, t.download, status, std::move(t.body)});
            return;
        } else if (t.picture) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(t.body.data());
            std::string why;
            PictureFailure failure = PictureFailure::None;
            std::optional<Picture> picture = DecodePicture(
                std::span<const uint8_t>(bytes, t.body.size()), picture_limits(), &why, &failure);
            if (picture) {
                d->picture = std::move(*picture);
            } else {
                error = picture_error(d->url, why, failure);
            }
        } else {
            d->text = std::move(t.body);
        }
        complete(t.number, t.download, *d, status, std::move(error), std::move(t.staged));
    }

    // The download's last state; a staged one (a replay) is held until it is handed over.
    void complete(size_t number, const std::weak_ptr<Download>& download, Download& d, long status,
                  std::string error, std::shared_ptr<Download> staged) {
        d.status = status;
        d.error = std::move(error);
        if (d.error.empty()) d.progress = 1.0f;
        d.done = true;
        if (staged) {
            held.push_back({number, download, std::move(staged)});
        } else if (observer) {
            observer(number, d.url);
        }
    }

    // The pictures the worker has decoded reach their downloads.
    void take_decoded() {
        if (!worker) return;
        for (PictureWorker::Result& r : worker->TakeDone()) {
            auto it = std::find_if(decoding.begin(), decoding.end(),
                                   [&](const Decoding& p) { return p.number == r.id; });
            if (it == decoding.end()) continue;
            if (std::shared_ptr<Download> d = it->download.lock()) {
                std::string error;
                if (r.picture) {
                    d->picture = std::move(*r.picture);
                } else {
                    error = picture_error(d->url, r.error, r.failure);
                }
                complete(it->number, it->download, *d, it->status, std::move(error), nullptr);
            }
            decoding.erase(it);
        }
    }

    // Pictures waiting for the worker go to it, in order, as long as it has room; those nobody
    // waits for any more are dropped.
    void submit_decodes() {
        std::erase_if(decoding,
                      [](const Decoding& p) { return !p.submitted && p.download.expired(); });
        for (Decoding& p : decoding) {
            if (p.submitted) continue;
            PictureWorker::Job job{p.number, std::move(p.bytes), picture_limits()};
            if (!worker->Submit(job)) {
                p.bytes = std::move(job.bytes);
                return;
            }
            p.submitted = true;
        }
    }

    // The held transfers released since the last Pump reach their downloads.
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

    void collect() {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode result = msg->data.result;  // msg dies with its handle
            if (!t) continue;
            finish(*t, result);
            release(*t);
        }
        drop_finished();
    }

    // Transfers that ended, and those nobody holds a Download for any more.
    void drop_finished() {
        std::erase_if(transfers, [this](std::unique_ptr<Transfer>& t) {
            if (t->easy && t->download.expired()) release(*t);
            return t->easy == nullptr;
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
    if (!impl_) return false;
    const auto live = [](const auto& t) { return !t->download.expired(); };
    return std::any_of(impl_->transfers.begin(), impl_->transfers.end(), live) ||
           std::any_of(impl_->decoding.begin(), impl_->decoding.end(),
                       [](const Impl::Decoding& p) { return !p.download.expired(); });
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

std::string Http::WaitFinished(size_t n, double timeout_s, std::string* url) {
    Impl& m = *impl_;
    if (n >= m.next_number) return "transfer " + std::to_string(n) + " was never started";
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, timeout_s)));
    for (;;) {
        for (const Impl::Held& h : m.held) {
            if (h.number != n) continue;
            if (url) *url = h.result->url;
            return {};
        }
        const bool in_flight = std::any_of(m.transfers.begin(), m.transfers.end(),
                                           [n](const auto& t) { return t->number == n; });
        if (!in_flight) return "transfer " + std::to_string(n) + " ended without a network result";
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return "transfer " + std::to_string(n) + " has not finished";
        int running = 0;
        curl_multi_perform(m.multi, &running);
        m.collect();
        if (std::none_of(m.held.begin(), m.held.end(),
                         [n](const Impl::Held& h) { return h.number == n; }))
            curl_multi_poll(m.multi, nullptr, 0, static_cast<int>(std::min<long>(left.count(), 20)),
                            nullptr);
    }
}

void Http::HandOver(size_t n) {
    for (Impl::Held& h : impl_->held)
        if (h.number == n) h.release = true;
}

void Http::PaceByFrameClock(const std::function<std::thread(std::function<void()>)>& launch) {
    Impl& m = *impl_;
    m.frame_clock = true;
    for (auto& t : m.transfers)
        if (!m.holding) t->frame_bytes = &m.frame_bytes;
    if (m.worker) return;
    std::string why;
    m.worker = PictureWorker::Start(kWorkerJobs, why, launch);
    if (!m.worker && m.log)
        m.log->write("http: no picture worker (" + one_line(why) +
                     "); pictures decode inside the frame");
}

void Http::Pump(double dt) {
    if (!impl_) return;
    Impl& m = *impl_;
    m.hand_over();
    m.take_decoded();
    m.drop_finished();
    if (m.frame_clock) {
        // A new frame's share of bytes; transfers paused for the last one's go on.
        m.frame_bytes = kBytesPerFrame;
        for (auto& t : m.transfers) {
            if (!t->paused || !t->easy) continue;
            t->paused = false;
            curl_easy_pause(t->easy, CURLPAUSE_CONT);
        }
        int running = 0;
        if (!m.transfers.empty()) curl_multi_perform(m.multi, &running);
        m.collect();
        if (m.worker) m.submit_decodes();
        return;
    }
    if (m.transfers.empty()) return;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, dt)));
    for (;;) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        m.collect();
        if (m.transfers.empty()) return;
        // Whole milliseconds left; under one, the frame is over. libcurl shortens the wait
        // itself when one of its own timers (a time-out) comes first.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        curl_multi_poll(m.multi, nullptr, 0, static_cast<int>(left.count()), nullptr);
    }
}

}  // namespace platform
