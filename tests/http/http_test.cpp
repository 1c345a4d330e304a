// The download service against a real server on the loopback interface.

#include "platform/services/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "http/local_server.h"
#include "http/sample_pictures.h"
#include "platform/services/log.h"

namespace {

using platform::Download;
using platform::Http;
using platform::HttpLimits;
using testing_http::LocalServer;
using namespace std::chrono_literals;

// Serves texts, delays, redirects, oversized bodies and pictures from a local server and checks
// how Http brings them in. GetText and GetPicture hand back a shared Download, and Pump moves it
// on a frame at a time, so tests pump in a bounded loop until done and then read its error, text,
// picture, status and progress. By default Pump waits on the network while something is in flight;
// after PaceByFrameClock it does not, and those tests sleep between pumps instead. Body sizes and
// delays in the routes go with the limits the tests set.
const std::string kFeed = "<games><count id=\"2\"/></games>";

// Registers the handlers on the server. Those that delay keep a reference to self for its pause(),
// so the LocalServer must outlive them.
void routes(httplib::Server& s, LocalServer& self) {
    s.Get("/feed.xml", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(kFeed, "application/xml");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    s.Get("/missing-big", [](const httplib::Request&, httplib::Response& r) {
        r.status = 404;
        // Larger than the 1000-byte cap of the failure test, to show that the status is reported
        // and not the size.
        r.set_content(std::string(5000, 'x'), "text/html");
    });
    s.Get("/slow", [&self](const httplib::Request&, httplib::Response& r) {
        // Longer than the one-second time-out and than the short pumping of the tests that need a
        // transfer still in flight.
        self.pause(5s);
        r.set_content("late", "text/plain");
    });
    // 4000 bytes announced, sent in four pieces with a pause before each.
    s.Get("/paced", [&self](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(4000, "text/plain",
                               [&self](size_t, size_t, httplib::DataSink& sink) {
                                   // Four pauses spread the body over at least 160 ms, about eight
                                   // frames of 20 ms, so some frame can see a part of it.
                                   self.pause(40ms);
                                   // The temporary string lives until the write returns, so its
                                   // data stays valid for the call.
                                   return sink.write(std::string(1000, 'p').data(), 1000);
                               });
    });
    s.Get("/big-announced", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(5000, 'b'), "text/plain");
    });
    // No length announced: the cap has to be found while the body arrives.
    s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // The offset counts the bytes sent so far. Ten writes of 500 reach 5000, and the next
            // call ends the body with done().
            if (offset >= 5000) {
                sink.done();
                return true;
            }
            return sink.write(std::string(500, 'c').data(), 500);
        });
    });
    s.Get("/three-mib", [](const httplib::Request&, httplib::Response& r) {
        // Three mebibytes, 3145728 bytes, enough to need several frames when a frame's intake is
        // bounded.
        r.set_content(std::string(size_t{3} << 20, 't'), "text/plain");
    });
    s.Get("/moved",
          [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/feed.xml"); });
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        const int left = std::stoi(q.matches[1]);
        // A path /hop/n takes n + 1 redirects: /hop/2 leads to /hop/1, /hop/0 and then the feed.
        r.set_redirect(left == 0 ? "/feed.xml" : "/hop/" + std::to_string(left - 1));
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("file:///feed.xml");
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("ftp://127.0.0.1/feed.xml");
    });
    s.Get("/thumb.png", [](const httplib::Request&, httplib::Response& r) {
        const auto png = testing_http::png_of(testing_http::pattern(40, 24));
        r.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    s.Get("/thumb.jpg", [](const httplib::Request&, httplib::Response& r) {
        const auto jpeg = testing_http::flat_jpeg(32, 16, 200, 40, 90);
        r.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
    });
    s.Get("/garbage.png", [](const httplib::Request&, httplib::Response& r) {
        // The PNG signature followed by text, 36 bytes in all. It passes the 100-byte picture cap
        // and is recognised as PNG, so the failure comes from decoding.
        r.set_content("\x89PNG\r\n\x1a\nthis is not a picture at all", "image/png");
    });
}

// A loopback port that nothing listens on: bound once, then closed.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    // The port in addr is zero, which asks the system to pick a free one; getsockname then tells
    // which. If either call fails, the result is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

// Frames of 20 ms until the download is done; bounded so a hang fails instead of blocking.
bool pump_until_done(Http& http, const Download& d, int max_frames = 1500) {
    // At most 1500 frames of 0.02 s, which is 30 s of waiting.
    for (int i = 0; i < max_frames && !d.done; ++i)
        http.Pump(0.02);
    return d.done;
}

class HttpTest : public ::testing::Test {
  protected:
    // A new server for each test. As a member it outlives the Http objects in the test bodies,
    // which are destroyed first.
    LocalServer server{routes};
};

TEST_F(HttpTest, TextDownloadCompletesWithBodyAndFullProgress) {
    Http http;
    auto d = http.GetText(server.url("/feed.xml"));
    // GetText only starts the download. However quick the server is, the result shows after a
    // Pump, so this check does not race with it.
    EXPECT_FALSE(d->done);
    EXPECT_TRUE(http.busy());
    ASSERT_TRUE(pump_until_done(http, *d));
    EXPECT_EQ(d->error, "");
    EXPECT_EQ(d->text, kFeed);
    EXPECT_EQ(d->status, 200);
    EXPECT_EQ(d->progress, 1.0f);
    EXPECT_FALSE(http.busy());
}

TEST_F(HttpTest, ProgressFollowsTheAnnouncedLengthAndReachesOneOnlyWhenDone) {
    Http http;
    auto d = http.GetText(server.url("/paced"));
    std::vector<float> seen;
    for (int i = 0; i < 1500 && !d->done; ++i) {
        http.Pump(0.02);
        // The frame that completes the download is left out, because progress is then 1 by rule.
        if (!d->done) seen.push_back(d->progress);
    }
    ASSERT_TRUE(d->done);
    EXPECT_EQ(d->error, "");
    EXPECT_EQ(d->text.size(), 4000u);
    EXPECT_EQ(d->progress, 1.0f);
    bool partial = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Progress must stay below 1 and never fall back while the body arrives.
        EXPECT_LT(seen[i], 1.0f) << "frame " << i;
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]) << "frame " << i;
        }
        partial = partial || (seen[i] > 0.0f && seen[i] < 1.0f);
    }
    EXPECT_TRUE(partial) << "no frame saw a part of the body";
}

TEST_F(HttpTest, RedirectsAreFollowedUpToTheLimit) {
    // /hop/3 needs four redirects, one more than its limit, and with a limit of 0 even the single
    // one of /moved is refused.
    struct Case {
        std::string path;
        int max_redirects;
        bool ok;
    } cases[] = {
        {"/moved", 3, true},
        {"/hop/2", 3, true},  // three redirects
        {"/hop/3", 3, false},
        {"/moved", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " with at most " + std::to_string(c.max_redirects));
        HttpLimits limits;
        limits.max_redirects = c.max_redirects;
        Http http(limits);
        auto d = http.GetText(server.url(c.path));
        ASSERT_TRUE(pump_until_done(http, *d));
        if (c.ok) {
            EXPECT_EQ(d->error, "");
            EXPECT_EQ(d->text, kFeed);
        } else {
            EXPECT_NE(d->error.find("redirects"), std::string::npos) << d->error;
            // A refused redirect leaves no text behind.
            EXPECT_EQ(d->text, "");
        }
    }
}

TEST_F(HttpTest, FailuresEndTheDownloadWithOneLineOfError) {
    struct Case {
        std::string name;
        std::string url;
        bool picture = false;
        std::string expected;  // a part of the error text
        long status = -1;      // -1: not checked
    };
    // Small limits reach each failure quickly: 1000 bytes against bodies of 5000, one second
    // against a five-second delay.
    HttpLimits small;
    small.max_text_bytes = 1000;
    small.max_picture_bytes = 100;
    small.total_timeout_s = 1;
    const std::string port = std::to_string(closed_port());
    // A refused connection has status 0 because no response came. A body over the cap keeps 200,
    // since its headers had already arrived.
    const Case cases[] = {
        {"not found", server.url("/missing"), false, "HTTP 404", 404},
        {"status beats the cap", server.url("/missing-big"), false, "HTTP 404", 404},
        {"refused", "http://127.0.0.1:" + port + "/feed.xml", false, "Couldn't connect", 0},
        {"slower than the time-out", server.url("/slow"), false, "timed out"},
        {"announced body over the cap", server.url("/big-announced"), false,
         "body exceeds the limit of 1000 bytes", 200},
        {"chunked body over the cap", server.url("/big-chunked"), false,
         "body exceeds the limit of 1000 bytes", 200},
        {"picture over its cap", server.url("/thumb.png"), true,
         "body exceeds the limit of 100 bytes", 200},
        {"redirect to file", server.url("/to-file"), false, "file"},
        {"redirect to ftp", server.url("/to-ftp"), false, "ftp"},
        {"picture that does not decode", server.url("/garbage.png"), true,
         "picture does not decode: PNG", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Http http(small);
        auto d = c.picture ? http.GetPicture(c.url) : http.GetText(c.url);
        ASSERT_TRUE(pump_until_done(http, *d));
        EXPECT_NE(d->error.find(c.expected), std::string::npos) << d->error;
        EXPECT_EQ(d->error.find('\n'), std::string::npos) << d->error;
        // Holds even where the body arrived whole, as with the picture that does not decode, so
        // full progress means success.
        EXPECT_LT(d->progress, 1.0f);
        EXPECT_EQ(d->text, "");
        EXPECT_TRUE(d->picture.empty());
        if (c.status >= 0) {
            EXPECT_EQ(d->status, c.status);
        }
        EXPECT_FALSE(http.busy());
    }
}

TEST_F(HttpTest, OtherSchemesAndBadUrlsFailAtOnceWithoutATransfer) {
    Http http;
    // Other schemes, an empty string, an address without a scheme, and one with a space and a line
    // break, which must not carry over into the error.
    for (const std::string url :
         {"file:///feed.xml", "ftp://127.0.0.1/feed.xml", "gopher://127.0.0.1/",
          "javascript:alert(1)", "", "127.0.0.1/feed.xml", "http://exa mple.com/\nx"}) {
        SCOPED_TRACE(url);
        auto d = http.GetText(url);
        // Checked without a Pump: the download is already finished when GetText returns.
        EXPECT_TRUE(d->done);
        EXPECT_NE(d->error, "");
        EXPECT_EQ(d->error.find('\n'), std::string::npos) << d->error;
        EXPECT_EQ(d->progress, 0.0f);
        EXPECT_FALSE(http.busy());
    }
    // The scheme is compared without regard to case.
    auto d = http.GetText("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/feed.xml");
    ASSERT_TRUE(pump_until_done(http, *d));
    EXPECT_EQ(d->error, "");
}

TEST_F(HttpTest, PumpWaitsOnTheNetworkOnlyWhileATransferIsInFlight) {
    using Clock = std::chrono::steady_clock;
    Http http;
    auto start = Clock::now();
    // The frame is 2 s long, so a pump that waited it out would exceed the one-second bound.
    http.Pump(2.0);
    EXPECT_LT(Clock::now() - start, 1s) << "an idle pump must not wait";

    auto d = http.GetText(server.url("/slow"));
    start = Clock::now();
    // Five frames of 0.05 s make 250 ms. The route stays silent for 5 s, so no arriving data cuts
    // the wait short; the lower bound leaves 50 ms of slack.
    for (int i = 0; i < 5; ++i)
        http.Pump(0.05);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(d->done);
    EXPECT_GE(took, 200ms) << "frames with a transfer in flight keep to real time";
    EXPECT_LT(took, 2s) << "a frame must not wait beyond its dt";
}

TEST_F(HttpTest, PacedByTheFrameClockPumpNeverWaitsYetTransfersFinish) {
    using Clock = std::chrono::steady_clock;
    Http http;
    http.PaceByFrameClock();
    auto slow = http.GetText(server.url("/slow"));
    const auto start = Clock::now();
    // Waiting out these frames would take a full second, twice the bound below.
    for (int i = 0; i < 10; ++i)
        http.Pump(0.1);
    EXPECT_LT(Clock::now() - start, 500ms) << "ten frames of 0.1 s must not wait on the network";
    EXPECT_FALSE(slow->done);

    // The window's own frames pass between pumps; the transfer goes on in them.
    auto feed = http.GetText(server.url("/feed.xml"));
    for (int i = 0; i < 1000 && !feed->done; ++i) {
        http.Pump(0.01);
        // Pump no longer waits, so this sleep gives the server time to answer. The slow transfer
        // is still in flight meanwhile and must not hold up the feed.
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(feed->done);
    EXPECT_EQ(feed->error, "");
    EXPECT_EQ(feed->text, kFeed);
    EXPECT_EQ(feed->progress, 1.0f);
}

TEST_F(HttpTest, PacedByTheFrameClockABigBodyArrivesOverSeveralFrames) {
    HttpLimits limits;
    // Raised to 4 MiB so that the body of 3 MiB stays below the cap.
    limits.max_text_bytes = size_t{4} << 20;
    Http http(limits);
    http.PaceByFrameClock();
    auto d = http.GetText(server.url("/three-mib"));
    float last = 0, biggest_step = 0;
    int frames_receiving = 0;
    for (int i = 0; i < 2000 && !d->done; ++i) {
        http.Pump(0.01);
        std::this_thread::sleep_for(2ms);
        // Counting completion as 1 includes the last step in the measurement.
        const float now = d->done ? 1.0f : d->progress;
        if (now > last) ++frames_receiving;
        biggest_step = std::max(biggest_step, now - last);
        last = now;
    }
    ASSERT_TRUE(d->done);
    EXPECT_EQ(d->error, "");
    EXPECT_EQ(d->text, std::string(size_t{3} << 20, 't'));
    // A frame takes in a mebibyte (and the piece that crosses it) at most.
    EXPECT_LE(biggest_step, (1.0f + 1 / 64.0f) / 3);
    // With at most a mebibyte and 16 KiB per frame, two frames hold just over 2 MiB, so a body of
    // 3 MiB needs a third.
    EXPECT_GE(frames_receiving, 3);
}

TEST_F(HttpTest, PicturesAreDecoded) {
    Http http;
    auto png = http.GetPicture(server.url("/thumb.png"));
    // Both are in flight together, so the second may already be done by the time its own pump loop
    // begins.
    auto jpeg = http.GetPicture(server.url("/thumb.jpg"));
    ASSERT_TRUE(pump_until_done(http, *png));
    ASSERT_TRUE(pump_until_done(http, *jpeg));

    EXPECT_EQ(png->error, "");
    EXPECT_EQ(png->progress, 1.0f);
    // PNG loses nothing, so the pixels must match exactly.
    EXPECT_EQ(png->picture.rgba, testing_http::pattern(40, 24).rgba);
    EXPECT_EQ(png->text, "");

    EXPECT_EQ(jpeg->error, "");
    EXPECT_EQ(jpeg->progress, 1.0f);
    EXPECT_EQ(jpeg->picture.width, 32);
    EXPECT_EQ(jpeg->picture.height, 16);
    // JPEG is lossy, so each colour channel may be off by up to 6.
    EXPECT_NEAR(jpeg->picture.rgba[0], 200, 6);
    EXPECT_NEAR(jpeg->picture.rgba[1], 40, 6);
    EXPECT_NEAR(jpeg->picture.rgba[2], 90, 6);
    // JPEG has no alpha channel; the decoded picture is opaque.
    EXPECT_EQ(jpeg->picture.rgba[3], 255);
}

// Frames of 10 ms of the window's own work between pumps, until every download is done.
bool pump_frames_until_done(Http& http, const std::vector<std::shared_ptr<Download>>& all) {
    for (int i = 0; i < 1000; ++i) {
        // Looks at the whole list before each pump, so downloads may finish in any order. An empty
        // list counts as done.
        if (std::all_of(all.begin(), all.end(), [](const auto& d) { return d->done; })) return true;
        http.Pump(0.01);
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST_F(HttpTest, PicturesDecodeAsWellOnTheWorkerOrWithoutIt) {
    // The first keeps the default pacing, the second uses the frame clock with the usual thread,
    // and the third gives it a thread starter that fails.
    enum Pacing { kHeadless, kFrameClock, kWorkerFails };
    const std::function<std::thread(std::function<void()>)> failing = [](std::function<void()>) {
        // The kind of exception std::thread throws when the system cannot start a thread.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // Never reached, but it gives the lambda the return type std::thread that the function
        // type asks for.
        return std::thread();
    };
    for (Pacing pacing : {kHeadless, kFrameClock, kWorkerFails}) {
        SCOPED_TRACE("pacing " + std::to_string(pacing));
        platform::Log log;
        Http http({}, &log);
        if (pacing == kFrameClock) http.PaceByFrameClock();
        if (pacing == kWorkerFails) http.PaceByFrameClock(failing);
        // Checked before a picture is requested: the failed start is logged by PaceByFrameClock
        // itself, once.
        EXPECT_EQ(log.lines().size(), pacing == kWorkerFails ? 1u : 0u);
        if (pacing == kWorkerFails) {
            EXPECT_NE(log.lines()[0].text.find("no picture worker ("), std::string::npos);
        }
        // More pictures at once than the worker holds: they wait their turn.
        std::vector<std::shared_ptr<Download>> all;
        for (int i = 0; i < 8; ++i)
            all.push_back(http.GetPicture(server.url(i % 2 ? "/thumb.png" : "/thumb.jpg")));
        // The headless branch waits for the last picture alone; the loop below then requires the
        // seven before it to be done as well.
        ASSERT_TRUE(pacing == kHeadless ? pump_until_done(http, *all.back())
                                        : pump_frames_until_done(http, all));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(all[i]->done);
            EXPECT_EQ(all[i]->error, "");
            EXPECT_EQ(all[i]->progress, 1.0f);
            EXPECT_EQ(all[i]->status, 200);
            // Odd numbers asked for the PNG and even ones for the JPEG.
            if (i % 2) {
                EXPECT_EQ(all[i]->picture.rgba, testing_http::pattern(40, 24).rgba);
            } else {
                EXPECT_EQ(all[i]->picture.width, 32);
            }
        }
        EXPECT_FALSE(http.busy());
    }
}

TEST_F(HttpTest, APictureOverItsDecodeBudgetIsDroppedWithOneLineNamingIt) {
    HttpLimits limits;
    // One nanosecond, which a real decode exceeds, so an ordinary small picture is enough.
    limits.max_decode_s = 1e-9;
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "frame clock" : "headless");
        platform::Log log;
        Http http(limits, &log);
        if (window) http.PaceByFrameClock();
        // The route matches the path without its query, so the picture is still served while the
        // URL carries quotes to be logged.
        const std::string url = server.url("/thumb.png?a=\"b\"");
        auto d = http.GetPicture(url);
        ASSERT_TRUE(pump_frames_until_done(http, {d}));
        EXPECT_NE(d->error.find("passed the budget"), std::string::npos) << d->error;
        EXPECT_TRUE(d->picture.empty());
        EXPECT_LT(d->progress, 1.0f);
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0].text;
        // Searching backwards from position 0 can only match there, so this tests how the line
        // starts.
        EXPECT_EQ(line.rfind("http: picture \"", 0), 0u) << line;
        EXPECT_NE(line.find("/thumb.png?a="), std::string::npos) << line;
        EXPECT_EQ(line.find("\"b\""), std::string::npos) << "quotes in the URL are escaped";
    }
}

TEST_F(HttpTest, PictureSideLimitAppliesToDownloads) {
    HttpLimits limits;
    // The height of 24 is within the limit, so one side over it is enough to refuse the picture.
    limits.max_picture_side = 32;  // the PNG is 40 wide
    Http http(limits);
    auto d = http.GetPicture(server.url("/thumb.png"));
    ASSERT_TRUE(pump_until_done(http, *d));
    EXPECT_NE(d->error.find("40x24"), std::string::npos) << d->error;
    EXPECT_LT(d->progress, 1.0f);
}

TEST_F(HttpTest, ADownloadNobodyHoldsIsAbandoned) {
    Http http;
    auto d = http.GetText(server.url("/slow"));
    http.Pump(0.02);
    ASSERT_TRUE(http.busy());
    // This was the test's only hold on the download. The transfer counts as gone at once, before
    // another Pump.
    d.reset();
    EXPECT_FALSE(http.busy());
    http.Pump(0.02);
    // A later pump must not bring the abandoned transfer back.
    EXPECT_FALSE(http.busy());
}

TEST_F(HttpTest, ShuttingDownEndsDownloadsInFlightWithAnError) {
    // Declared outside the block so that it outlives the Http object, whose destructor has to
    // finish it.
    std::shared_ptr<Download> d;
    {
        Http http;
        d = http.GetText(server.url("/slow"));
        http.Pump(0.02);
        ASSERT_FALSE(d->done);
    }
    // Code that waits for done is therefore not left waiting after shutdown.
    EXPECT_TRUE(d->done);
    EXPECT_NE(d->error, "");
    EXPECT_LT(d->progress, 1.0f);
}

TEST_F(HttpTest, WaitUntilIsReadyOnceTheDownloadIsDone) {
    Http http;
    auto d = http.GetText(server.url("/feed.xml"));
    auto wait = platform::wait_until(d);
    // The awaitable is asked directly, without a coroutine; it follows the download's state at the
    // time of each call.
    EXPECT_FALSE(wait.await_ready());
    ASSERT_TRUE(pump_until_done(http, *d));
    EXPECT_TRUE(wait.await_ready());
    // A URL refused at once is ready from the start, so awaiting it would not suspend.
    EXPECT_TRUE(platform::wait_until(http.GetText("ftp://127.0.0.1/x")).await_ready());
}

}  // namespace
