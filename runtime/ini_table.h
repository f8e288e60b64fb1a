// INI tables: named sections of key=value lines, read whole from a file,
// changed in memory and written back whole.
//
// Read form: lines end at LF (a CR before it is dropped); leading blanks
// are skipped; ';' starts a comment; "[name]" opens a section; "key = value"
// adds an entry, with the value's trailing control bytes removed. Lines that
// fit none of these are ignored, as are sections that end up without entries.
// Written form: "[name]" and then "key=value" for each entry, every line
// ended by CR LF. Names and keys compare without regard to letter case, and
// lookups take the first match.
#pragma once

#include <cstdint>

#include "runtime/grow_list.h"
#include "runtime/runtime_string.h"

struct IniEntry {
    RuntimeString key;
    RuntimeString value;
};

struct IniSection {
    RuntimeString name;  // "" for the keys before every header
    GrowList<IniEntry> entries;
};

class IniTable {
  public:
    GrowList<IniSection> sections;
    RuntimeString fileName;  // where Save writes; "" until the first load
    uint8_t dirty = 0;
    // 1 when the file is there but could not be read whole: the table holds
    // none of it, and saving would put the table in the file's place.
    uint8_t unreadable = 0;

    // Replaces the contents with those of the file name (beside the program,
    // else from the primary archive); a file that does not open leaves the
    // table empty, still named, so that a save creates it.
    void Load(const RuntimeString& name);
    // Load of a name that a lookup already resolved to readPath, which is
    // read as it stands: an archive's temporary file is deleted by the next
    // lookup, so it must not be looked up again.
    void LoadResolved(const RuntimeString& name, const char* readPath);
    // Writes the table to fileName when it is dirty and named, replacing the
    // file whole; when that fails, or the file was unreadable, the file stays
    // as it was, "can't write to file: %s\n" is printed and the table stays
    // dirty.
    void Save();
    // The value of the first matching section's first matching key, or
    // "NO_DATA".
    RuntimeString GetValue(const RuntimeString& section, const RuntimeString& key) const;
};

// The table of the INI commands. Defined with the runtime's static set-up,
// which registers CloseIniTable at exit.
extern IniTable globalIniTable;

void INILOAD(const RuntimeString& file);
RuntimeString INIREAD(const RuntimeString& section, const RuntimeString& key);
// An empty key removes the section; an empty value removes an existing key
// and stores a new one empty.
void INIWRITE(const RuntimeString& section, const RuntimeString& key, const RuntimeString& value);

// Exit handler: saves the global table when dirty, then releases it.
void CloseIniTable();
