// A 3D device over an opened 2D device on the headless screen.
#pragma once

#include "graphics2d/device_fixture.h"
#include "graphics3d/device3d.h"

class Device3DTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        device3D = new Lumiveil3D(device2D);
        currentBuildSlot = -1;
    }
    void TearDown() override {
        delete device3D;
        device3D = nullptr;
        DeviceTest::TearDown();
    }
};
