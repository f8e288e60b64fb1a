// A 3D device over the opened 2D device of Base: DeviceTest's on the
// headless screen, or FolderDeviceTest's working in a folder of its own.
#pragma once

#include "graphics2d/device_fixture.h"
#include "graphics3d/device3d.h"

template <class Base>
class With3DDevice : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        device3D = new Lumiveil3D(device2D);
        currentBuildSlot = -1;
    }
    void TearDown() override {
        delete device3D;
        device3D = nullptr;
        Base::TearDown();
    }
};

using Device3DTest = With3DDevice<DeviceTest>;
