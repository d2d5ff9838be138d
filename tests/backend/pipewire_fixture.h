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
        // The globals are set before the backend's threads start (as at the
        // agent's start) and restored only after they end: those threads read them.
        scoped = std::make_unique<ScopedPlatform>(platform::Services{});
        hardware = std::make_shared<platform::pipewire::PipeWireHardware>();
        platform::Services services;
        services.audio = hardware;
        platform::install(std::move(services));
    }
    void TearDown() override {
        hardware.reset();
        scoped.reset();  // drops the backend's last reference first
    }

    std::shared_ptr<platform::pipewire::PipeWireHardware> hardware;
    std::unique_ptr<ScopedPlatform> scoped;
};

}  // namespace quorvel::testing
