// Text commands that build or rework lists of texts: cutting a text into
// pieces, listing the current directory, replacing every occurrence of a text.
// They never change the caller's texts; only the array given is filled.
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

// DIMs pieces to the pieces of text between runs of delimiter bytes (no
// empty pieces) and returns their count.
double SPLITTEXT(const RuntimeString& text, RuntimeArray<RuntimeString>& pieces,
                 const RuntimeString& delimiters);

// DIMs names to the folders of the current directory ("." and ".." too),
// then the files that match pattern (WILDCARDMATCH), each group in the order
// the system lists them. Returns files + 65536 x folders; a directory that
// cannot be read gives no names and 0.
double LISTDIRECTORY(const RuntimeString& pattern, RuntimeArray<RuntimeString>& names);

// text with every occurrence of find replaced, left to right without
// overlap; an inserted replacement is never searched again. An empty find
// leaves the text as it is.
RuntimeString REPLACETEXT(const RuntimeString& text, const RuntimeString& find,
                          const RuntimeString& replacement);
