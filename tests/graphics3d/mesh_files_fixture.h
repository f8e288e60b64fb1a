// A 3D device over an opened 2D device, working in a fresh folder of its
// own, with Python writing fixture files into that folder.
#pragma once

#include <fstream>
#include <iterator>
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

    // Python's struct writes the packed meshes: mesh(frames, palette, tex)
    // with frames as (offset, scale, corners of five bytes) gives the bytes.
    static std::vector<std::string> Python(const std::string& body) {
        return RunPython(R"(import struct, sys
def mesh(frames, palette, tex, version=1.02, magic=0x00C6B317):
    b = struct.pack('<Id3I', magic, version, len(frames), len(palette), len(tex))
    b += b''.join(struct.pack('<I', p) for p in palette)
    b += b''.join(struct.pack('<2f', u, v) for u, v in tex)
    for offset, scale, corners in frames:
        b += struct.pack('<I3f3f', len(corners), *offset, *scale)
        b += b''.join(struct.pack('5B', *c) for c in corners)
    return b
def write(name, data):
    open(name, 'wb').write(data)
)" + body,
                         {});
    }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
