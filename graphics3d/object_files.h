// Filling the object slots from files and saving them. A slot takes either
// one mesh file (packed or text) or an object bundle: an INI file beginning
// ";QMW" that names the meshes of a multi-part object and their textures:
//
//   [textures]  count=T, 1..T = image file names
//   [objects]   count=M, 1..M = mesh file names,
//               <n>ta / <n>tb = one-based texture numbers of part n
//
// File names in a bundle are relative to the bundle's own directory.
#pragma once

#include <cstdint>

#include "graphics3d/device3d.h"

// Counts in a bundle above this are taken as this: no handheld object has
// more parts or textures, and a damaged count must not claim the memory.
constexpr int kMaxBundleEntries = 1024;

// path is what the archive lookup made of the program's name (the name
// itself, or the archive's temporary file). 1 when the slot was filled.
int LoadObjectFile(Lumiveil3D& engine, const char* name, const char* path, int slot);
// The bundle read from path, its files looked up beside name. Always 1:
// parts whose files cannot be read stay empty.
int ReadObjectBundle(const char* name, const char* path, ObjectSlot& slot, uint32_t keyColour);
// Writes the slot's first part as a mesh file: 1 when written, 0 when the
// slot has no part or the file cannot be written.
int SaveObjectFile(Lumiveil3D& engine, const char* path, int slot);
