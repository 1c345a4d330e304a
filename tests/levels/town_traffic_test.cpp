// The town's own traffic, left to itself for ten minutes of game time with the player's vehicles
// out of the way: no car stands for long (no junction locks up), none leaves the streets, and
// the passers-by keep walking their loops.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/game_app.h"
#include "app/world_checks.h"
#include "platform/core/engine.h"
#include "platform/world/traffic.h"
#include "progress/preferences.h"

namespace leveltest {
namespace {

TEST(TownTraffic, TenMinutesAloneWithoutALockedJunctionOrACarOffTheStreets) {
    game::Preferences::DropInstanceForTests();
    app::AppOptions options;
    options.fresh = true;
    options.serve_promo = false;
    std::string error;
    auto game = app::GameApp::Create(options, error);
    ASSERT_TRUE(game) << error;
    game::Preferences::Instance().SetLevel(1);
    platform::Engine& e = game->engine();
    ASSERT_EQ(e.load_scene_now("GamePlay"), "");
    e.frame(0.02);
    e.set_timeScale(1);
    for (const char* name : {"PoliceCar", "PoliceCar2", "Bus", "Motorbike", "Officer"})
        if (platform::GameObject* o = e.FindAny(name)) o->SetActive(false);
    auto* traffic = e.FindObjectOfType<platform::Traffic>();
    ASSERT_NE(traffic, nullptr);
    ASSERT_GE(traffic->cars().size(), 20u);
    ASSERT_GE(traffic->people().size(), 20u);
    const auto streets = app::street_areas(e);

    std::map<const platform::TrafficCar*, double> standing, longest;
    std::map<const platform::Passerby*, int> legs;
    int off_street = 0;
    for (int f = 0; f < 30000; ++f) {
        e.frame(0.02);
        for (const platform::TrafficCar* c : traffic->cars()) {
            const platform::Vector3 p = c->transform().position();
            if (!app::on_area(streets, p.x, p.z)) ++off_street;
            double& s = standing[c];
            s = std::fabs(c->currentSpeed()) < 0.1f ? s + 0.02 : 0;
            longest[c] = std::max(longest[c], s);
        }
        for (const platform::Passerby* p : traffic->people())
            if (f % 500 == 0) legs[p] += p->leg();
    }
    EXPECT_EQ(off_street, 0);
    for (const auto& [car, s] : longest)
        EXPECT_LT(s, 30.0) << car->gameObject().name() << " stood still " << s << " s, at lane "
                           << car->lane();
    for (const auto& [person, sum] : legs)
        EXPECT_GT(sum, 0) << person->gameObject().name() << " never left its first leg";
}

}  // namespace
}  // namespace leveltest
