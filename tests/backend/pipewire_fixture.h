// A real PipeWire backend on the private session, installed as the platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_platform.h"
#include "platform/pipewire/pipewire_hardware.h"
#include "support/process_runner.h"

namespace quorvel::testing {

class PipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        hardware = std::make_shared<platform::pipewire::PipeWireHardware>();
        platform::Services services;
        services.audio = hardware;
        scoped = std::make_unique<ScopedPlatform>(services);
    }
    void TearDown() override {
        scoped.reset();
        hardware.reset();
    }

    std::shared_ptr<platform::pipewire::PipeWireHardware> hardware;
    std::unique_ptr<ScopedPlatform> scoped;
};

}  // namespace quorvel::testing
