#pragma once
// A small engine fixture: objects built in code, frames stepped with a fixed dt, and a shared
// trace that components write their calls into.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/log.h"

namespace coretest {

inline std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { trace().clear(); }

    platform::GameObject& make(const std::string& name, platform::GameObject* parent = nullptr) {
        return engine.CreateObject(name, parent);
    }
    void frames(int n) { engine.frames(n, 0.02); }
    const std::vector<platform::LogLine>& log() { return engine.log().lines(); }

    platform::Engine engine;
};

}  // namespace coretest
