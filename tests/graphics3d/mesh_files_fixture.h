// Fixture files for the mesh tests: Python's struct writing packed meshes,
// and text written as it is, into the current folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "support/python_oracle.h"
#include "support/scratch_folder.h"

struct MeshFixtureFiles {
    // Runs body with mesh() and write() of packed_mesh.py, Python's struct
    // writing the packed meshes.
    static std::vector<std::string> Python(const std::string& body) {
        return ::RunPython("import struct, sys\nsys.path.insert(0, '" MESH_FIXTURE_FOLDER
                           "')\nfrom packed_mesh import mesh, write\n" +
                               body,
                           {});
    }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

// A fresh folder of its own, made the current directory.
class MeshFilesTest : public ScratchFolderTest, protected MeshFixtureFiles {};
