/*
 * Looks up a function address by library name. The name is lower-cased in place and matched
 * against libraryNames, and dlsym runs on the handle at the same index.
 */
#include "frame/library_lookup.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "frame/project_settings.h"

GrowList<void*> libraryHandles;
GrowList<RuntimeString> libraryNames;

void ResolveLibrarySymbol(RuntimeString& library, const RuntimeString& symbol, void*& out) {
    out = nullptr;
    for (uint32_t i = 0; i < library.length; ++i)
        if (library.data[i] >= 'A' && library.data[i] <= 'Z') library.data[i] += 'a' - 'A';
    for (int i = 0; i < libraryNames.count; ++i) {
        const RuntimeString& name = libraryNames[i];
        if (name.length != library.length ||
            std::strcmp(name.GetCString(), library.GetCString()) != 0)
            continue;
        // A matching name with a null handle ends the search like no match: out stays null, and
        // with debug output on the failure is printed.
        if (libraryHandles[i] == nullptr) break;
        out = dlsym(libraryHandles[i], symbol.GetCString());
        return;
    }
    if (debugOutputSetting != 0) std::printf("Failed to load: %s", library.GetCString());
}

void ReleaseLibraryLists() {
    // A library that did not open has no handle to close.
    for (int i = 0; i < libraryHandles.count; ++i)
        if (libraryHandles[i] != nullptr) dlclose(libraryHandles[i]);
    libraryHandles.Release();
    libraryNames.Release();
}
