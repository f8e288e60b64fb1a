// A 3D device over an opened 2D device, working in a fresh folder of its
// own, with Python writing fixture files into that folder.
#pragma once

#include <fstream>
#include <string>

#include "graphics2d/folder_device_fixture.h"
#include "graphics3d/device3d.h"
#include "support/python_oracle.h"

class MeshFilesTest : public FolderDeviceTest {
  protected:
    void SetUp() override {
        FolderDeviceTest::SetUp();
        device3D = new Lumiveil3D(device2D);
        currentBuildSlot = -1;
    }
    void TearDown() override {
        delete device3D;
        device3D = nullptr;
        FolderDeviceTest::TearDown();
    }

    // Runs body with mesh() and write() of packed_mesh.py, Python's struct
    // writing the packed meshes.
    static std::vector<std::string> Python(const std::string& body) {
        return RunPython("import struct, sys\nsys.path.insert(0, '" MESH_FIXTURE_FOLDER
                         "')\nfrom packed_mesh import mesh, write\n" +
                             body,
                         {});
    }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};
