#pragma once
// HTTP downloads for the game: a URL fetched as text or as a picture, polled once per frame.
//
//     auto feed = http.GetText(url);
//     co_await platform::wait_until(feed);
//     if (!feed->error.empty()) { log.write("feed ERROR: " + feed->error); co_return; }
//
// Transfers run on the calling thread: the engine calls Pump(dt) once a frame. Headless, while
// something is in flight, Pump waits on the network for the frame's dt of real time, so a
// download takes about as many frames as it would on a device and a run plays the same each
// time; with nothing in flight it returns at once. In a window the frame clock paces the game
// (PaceByFrameClock): Pump takes what the network has ready and returns at once, a mebibyte of
// bodies at most (a bigger one arrives over several frames).
//
// Pictures: headless and in replays, a picture is decoded inside the Pump in which its transfer
// finishes (a replay's at the frame it was recorded). Paced by the frame clock, the bytes go to a
// worker thread of the service (one, with a short queue) and the picture is handed over in a later
// Pump; until then its Download is not done. A decode that passes its budget of CPU time
// (max_decode_s) is dropped with one line on the log naming the URL.
//
// Every download is bounded (see HttpLimits): http and https only, redirects only to http or
// https and only a few, connect and total time-outs, and a cap on the body checked while it
// arrives. Every failure ends the download with done == true and a one-line error text.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/routine.h"
#include "platform/services/picture.h"

namespace platform {

struct HttpLimits {
    double connect_timeout_s = 5;
    double total_timeout_s = 15;  // whole transfer, redirects included
    size_t max_text_bytes = size_t{1} << 20;
    size_t max_picture_bytes = size_t{4} << 20;
    int max_redirects = 3;
    // Pixels, either side; checked from the picture's header, before any pixel is decoded. The
    // game downloads thumbnails only, so the cap is what a thumbnail needs: a picture of this
    // size decodes in a few milliseconds, a larger one is refused.
    int max_picture_side = 512;
    // CPU time a picture's decode may take (seconds); one that passes it is dropped.
    double max_decode_s = 0.25;
};

class Log;
class Settings;

// The limits named by the "http.*" settings: connect_timeout_s, total_timeout_s, max_text_bytes,
// max_picture_bytes, max_redirects, max_picture_side. A value that does not read as a number, or
// is out of its range (a time-out or size of zero or less, a negative redirect count), keeps the
// default above.
HttpLimits HttpLimitsFromSettings(const Settings& settings);

// What the game reads of a download. The service fills it in; the game only reads.
struct Download {
    std::string url;
    bool done = false;
    // 0..1: bytes received over the announced length (0 while the length is unknown). Reaches 1
    // only when the download is done and succeeded (for a picture: decoded).
    float progress = 0;
    std::string error;  // empty on success; one line otherwise
    std::string text;   // the body, for text downloads
    Picture picture;    // the decoded picture, for picture downloads
    long status = 0;    // HTTP status of the last response; 0 when none came
};

class Http {
  public:
    // `log`, when given, takes the service's own lines (a picture dropped, no worker); it must
    // outlive the service.
    explicit Http(HttpLimits limits = {}, Log* log = nullptr);
    // Ends every transfer still in flight: its Download is marked done with an error.
    ~Http();
    Http(Http&&) noexcept;
    Http& operator=(Http&&) noexcept;
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Start a download. A URL that is not http or https, or does not parse, gives a Download
    // that is already done with an error; nothing goes on the network.
    // The service holds a download only weakly: when the caller drops the last reference, the
    // transfer is abandoned at the next Pump.
    std::shared_ptr<Download> GetText(const std::string& url);
    // The body is decoded as PNG or JPEG; one that does not decode ends as an error.
    std::shared_ptr<Download> GetPicture(const std::string& url);

    // Advances the transfers and hands over what has finished (a picture: once decoded).
    // Headless, with at least one in flight, waits on the network for up to `dt` seconds of real
    // time, returning early once none is left; with none, returns at once. Paced by the frame
    // clock, never waits.
    void Pump(double dt);
    // From now on the caller's frame clock paces the game (a window): Pump never waits, and
    // pictures decode on the service's worker. When the worker cannot start, one line says so
    // and pictures decode inside Pump as headless. `launch` starts the worker's thread (tests
    // give one that fails); empty, a std::thread.
    void PaceByFrameClock(const std::function<std::thread(std::function<void()>)>& launch = {});
    // True while a transfer is in flight (a picture being decoded included).
    bool busy() const;

    const HttpLimits& limits() const;

    // --- Recorded sessions and their replay ----------------------------------------------------
    // GetText and GetPicture number their transfers from 0 in the order they are called.
    // The observer is called when a network transfer's Download becomes done (handed over to
    // the game), with the transfer's number and URL, from inside Pump.
    using FinishObserver = std::function<void(size_t transfer, const std::string& url)>;
    void set_finish_observer(FinishObserver observer);
    // A replay: from now on a transfer that finishes is held back (its Download stays not done
    // and its progress unchanged) until HandOver names it.
    void HoldFinished();
    // Drives the network for up to `timeout_s` seconds of real time until transfer `n` has
    // finished and is held, handing nothing over. Returns empty when it is held (and sets `url`),
    // else why not.
    std::string WaitFinished(size_t n, double timeout_s, std::string* url = nullptr);
    // A held transfer is handed over at the start of the next Pump.
    void HandOver(size_t n);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Resumes a timed routine on the first frame at which the download is done.
inline WaitUntil wait_until(const std::shared_ptr<Download>& download) {
    return wait_until(std::function<bool()>([download] { return !download || download->done; }));
}

}  // namespace platform
