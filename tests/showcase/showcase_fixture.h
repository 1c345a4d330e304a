#pragma once
// An engine with a main camera, for the showcase panels; GUI clicks land in the next pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/services/log.h"
#include "platform/world/camera.h"

namespace showcasetest {

class ShowcaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& cam = make("Main Camera", {0, 1, -6});
        cam.set_tag("MainCamera");
        cam.AddComponent<platform::Camera>();
    }
    platform::GameObject& make(const std::string& name, platform::Vector3 at = {},
                               platform::GameObject* parent = nullptr) {
        auto& o = engine.CreateObject(name, parent);
        o.transform().set_position(at);
        return o;
    }
    void frames(int n) { engine.frames(n, 0.02); }
    // A click at the centre of `r`, answered in the next frame's GUI pass.
    void ClickAndStep(platform::Rect r) {
        engine.gui().ClickAt(r.center());
        frames(1);
    }
    std::vector<platform::GuiItem> drawn(platform::GuiItem::Kind kind) {
        std::vector<platform::GuiItem> out;
        for (const auto& item : engine.gui().last_pass())
            if (item.kind == kind) out.push_back(item);
        return out;
    }

    platform::Engine engine;
};

}  // namespace showcasetest
