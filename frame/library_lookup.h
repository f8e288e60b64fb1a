// Function lookup in shared libraries by library and function name.
//
// Entry i of libraryHandles belongs to entry i of libraryNames (lower case);
// a null handle stands for a library that did not open. Nothing in the
// engine loads libraries, so the lists stay empty unless a host adds to them.
#pragma once

#include "runtime/grow_list.h"
#include "runtime/runtime_string.h"

extern GrowList<void*> libraryHandles;
extern GrowList<RuntimeString> libraryNames;

// Lower-cases library in place, then out := the symbol's address in that
// library, or null.
void ResolveLibrarySymbol(RuntimeString& library, const RuntimeString& symbol, void*& out);

// Exit handler: closes every open library and empties both lists.
void ReleaseLibraryLists();
