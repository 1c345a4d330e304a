// Recorded sessions and their replay: transfers are numbered in the order they were asked for,
// the observer sees each one handed over, and a held transfer reaches its download only when
// handed over.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "http/local_server.h"
#include "platform/services/http.h"

namespace {

using platform::Http;
using testing_http::LocalServer;
using namespace std::chrono_literals;

void routes(httplib::Server& s, LocalServer& self) {
    s.Get("/fast", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("fast", "text/plain");
    });
    s.Get("/late", [&self](const httplib::Request&, httplib::Response& r) {
        self.pause(150ms);
        r.set_content("late", "text/plain");
    });
    s.Get("/never", [&self](const httplib::Request&, httplib::Response& r) {
        self.pause(10s);
        r.set_content("never", "text/plain");
    });
}

using Seen = std::vector<std::pair<size_t, std::string>>;

void pump_until_idle(Http& http) {
    for (int i = 0; i < 200 && http.busy(); ++i)
        http.Pump(0.02);
}

TEST(HttpReplay, TheObserverSeesEachTransferByItsNumberWhenItIsHandedOver) {
    LocalServer server(routes);
    Http http;
    Seen seen;
    http.set_finish_observer([&](size_t n, const std::string& url) { seen.emplace_back(n, url); });
    auto bad = http.GetText("ftp://nowhere/");  // number 0, never on the network
    auto late = http.GetText(server.url("/late"));
    auto fast = http.GetText(server.url("/fast"));
    pump_until_idle(http);
    ASSERT_TRUE(late->done && fast->done);
    // In the order they finished, each by the number it was asked for.
    EXPECT_EQ(seen, (Seen{{2, server.url("/fast")}, {1, server.url("/late")}}));
}

TEST(HttpReplay, AHeldTransferReachesItsDownloadOnlyAtThePumpAfterItIsHandedOver) {
    LocalServer server(routes);
    Http http;
    Seen seen;
    http.set_finish_observer([&](size_t n, const std::string& url) { seen.emplace_back(n, url); });
    http.HoldFinished();
    auto fast = http.GetText(server.url("/fast"));
    auto late = http.GetText(server.url("/late"));

    std::string url;
    ASSERT_EQ(http.WaitFinished(1, 5, &url), "");
    EXPECT_EQ(url, server.url("/late"));
    ASSERT_EQ(http.WaitFinished(0, 5), "");  // finished before it, and held as well
    for (int i = 0; i < 5; ++i)
        http.Pump(0.02);
    EXPECT_FALSE(fast->done);
    EXPECT_FALSE(late->done);
    EXPECT_EQ(late->progress, 0.0f);
    EXPECT_TRUE(seen.empty());

    http.HandOver(1);
    EXPECT_FALSE(late->done);  // not between two pumps
    http.Pump(0.02);
    EXPECT_TRUE(late->done);
    EXPECT_EQ(late->text, "late");
    EXPECT_EQ(late->progress, 1.0f);
    EXPECT_FALSE(fast->done);
    EXPECT_EQ(seen, (Seen{{1, server.url("/late")}}));

    http.HandOver(0);
    http.Pump(0.02);
    EXPECT_TRUE(fast->done);
    EXPECT_EQ(fast->text, "fast");
}

TEST(HttpReplay, WaitingSaysWhyATransferCannotBeHandedOver) {
    LocalServer server(routes);
    Http http;
    http.HoldFinished();
    auto bad = http.GetText("ftp://nowhere/");
    auto never = http.GetText(server.url("/never"));
    EXPECT_EQ(http.WaitFinished(0, 1), "transfer 0 ended without a network result");
    EXPECT_EQ(http.WaitFinished(1, 0.1), "transfer 1 has not finished");
    EXPECT_EQ(http.WaitFinished(2, 1), "transfer 2 was never started");
}

}  // namespace
