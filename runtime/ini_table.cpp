#include "runtime/ini_table.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frame/archive.h"
#include "frame/file_channels.h"
#include "frame/file_open.h"
#include "runtime/text_file.h"

IniTable globalIniTable;

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool SameName(const RuntimeString& a, const RuntimeString& b) {
    return strcasecmp(a.GetCString(), b.GetCString()) == 0;
}

int FindSection(const IniTable& table, const RuntimeString& name) {
    for (int i = 0; i < table.sections.count; ++i)
        if (SameName(table.sections[i].name, name)) return i;
    return -1;
}

int FindEntry(const GrowList<IniEntry>& entries, const RuntimeString& key) {
    for (int i = 0; i < entries.count; ++i)
        if (SameName(entries[i].key, key)) return i;
    return -1;
}

size_t SkipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

size_t SkipWord(const std::string& line, size_t at) {
    while (at < line.size() && !IsBlank(line[at]) && line[at] != '=') ++at;
    return at;
}

// The sections of one file's bytes, collected before the table is built; a
// section joins them only once it holds an entry.
class IniParser {
  public:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // Lines are taken whole, however long: a value that INIWRITE stored and
    // Save wrote out in one line must read back whole, not cut into pieces
    // of which the later ones would be dropped as lines without '='.
    std::vector<Section> Parse(const std::string& bytes) {
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            ParseLine(bytes.substr(start, end - start));
            start = end + 1;
        }
        FinishSection();
        return std::move(sections);
    }

  private:
    void FinishSection() {
        if (!collecting.entries.empty()) sections.push_back(std::move(collecting));
        collecting.entries.clear();
    }

    void ParseLine(std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.resize(line.find('\0') == std::string::npos ? line.size() : line.find('\0'));
        line.erase(0, SkipBlanks(line, 0));
        if (line.empty() || line[0] == ';') return;
        if (line[0] == '[') {
            size_t begin = SkipBlanks(line, 1);
            size_t end = SkipWord(line, begin);
            if (end > begin && line[end - 1] == ']') --end;
            std::string previous = collecting.name;
            FinishSection();
            // "[]" goes on under the name before it.
            collecting.name = end > begin ? line.substr(begin, end - begin) : previous;
            return;
        }
        size_t keyEnd = SkipWord(line, 0);
        size_t at = SkipBlanks(line, keyEnd);
        if (at == line.size() || line[at] != '=') return;
        at = SkipBlanks(line, at + 1);
        if (at == line.size()) return;
        size_t valueEnd = line.size();
        while (valueEnd > at && static_cast<unsigned char>(line[valueEnd - 1]) <= 31) --valueEnd;
        collecting.entries.emplace_back(line.substr(0, keyEnd), line.substr(at, valueEnd - at));
    }

    std::vector<Section> sections;
    Section collecting;
};

// Fills the table in place, each list reserved once for all its elements:
// growing a list copies its texts into 512-byte buffers, and the loaded keys
// and values keep buffers of their exact size.
void Fill(IniTable& table, const std::vector<IniParser::Section>& parsed) {
    const int sectionCount = static_cast<int>(parsed.size());
    if (sectionCount == 0) return;
    table.sections.Reserve(sectionCount);
    for (int s = 0; s < sectionCount; ++s) {
        IniSection& section = table.sections[s];
        section.name = parsed[s].name.c_str();
        const int entryCount = static_cast<int>(parsed[s].entries.size());
        section.entries.Reserve(entryCount);
        for (int e = 0; e < entryCount; ++e) {
            section.entries[e].key.AssignExact(parsed[s].entries[e].first.c_str());
            section.entries[e].value.AssignExact(parsed[s].entries[e].second.c_str());
        }
        section.entries.count = entryCount;
    }
    table.sections.count = sectionCount;
}
}  // namespace

void IniTable::Load(const RuntimeString& asked) {
    // A copy, because the name may be this table's own fileName, which
    // LoadResolved empties while the path may still point into it.
    const RuntimeString name(asked);
    std::vector<char> resolved(name.length + kResolvedPathMinimum);
    const char* readPath = name.GetCString();
    if (ResolvePackedFile(primaryArchive, readPath, resolved.data(), resolved.size()))
        readPath = resolved.data();
    LoadResolved(name, readPath);
}

void IniTable::LoadResolved(const RuntimeString& asked, const char* readPath) {
    // A copy, because the name may be this table's own fileName, which is
    // emptied next: reloading a table by its name would lose the name.
    const RuntimeString name(asked);
    dirty = 0;
    unreadable = 0;
    fileName = "";
    sections.Release();
    sections.growStep = 16;
    sections.initialCapacity = 8;
    // The table keeps the name it was asked for, not the archive's temporary
    // file: that file is deleted at the next lookup, and changes saved there
    // would be lost. Saved beside the program, they win over the archive the
    // next time the name is loaded.
    fileName = name;

    // Only a missing file starts an empty table that a save creates.
    FileChannel channel;
    if (!OpenChannelForReading(channel, readPath)) {
        unreadable = PathPresent(readPath) ? 1 : 0;
        return;
    }
    std::string bytes;
    char chunk[64];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), channel.file)) > 0;)
        bytes.append(chunk, n);
    unreadable = std::ferror(channel.file) != 0 ? 1 : 0;
    CloseChannel(channel);
    if (unreadable == 0) Fill(*this, IniParser().Parse(bytes));
}

void IniTable::Save() {
    if (dirty != 1 || fileName.length == 0) return;
    if (unreadable != 0) {
        std::printf("can't write to file: %s\n", fileName.GetCString());
        return;
    }
    std::string text;
    for (int s = 0; s < sections.count; ++s) {
        const IniSection& section = sections[s];
        text += std::string("[") + section.name.GetCString() + "]\r\n";
        for (int e = 0; e < section.entries.count; ++e) {
            const IniEntry& entry = section.entries[e];
            text += std::string(entry.key.GetCString()) + "=" + entry.value.GetCString() + "\r\n";
        }
    }
    // Once the file holds the table, there is nothing left to save.
    if (SaveTextFile(fileName.GetCString(), text)) dirty = 0;
}

RuntimeString IniTable::GetValue(const RuntimeString& section, const RuntimeString& key) const {
    int s = FindSection(*this, section);
    int e = s < 0 ? -1 : FindEntry(sections[s].entries, key);
    return e < 0 ? RuntimeString("NO_DATA") : sections[s].entries[e].value;
}

void INILOAD(const RuntimeString& file) {
    globalIniTable.Save();
    globalIniTable.Load(file);
}

RuntimeString INIREAD(const RuntimeString& section, const RuntimeString& key) {
    return globalIniTable.GetValue(section, key);
}

void INIWRITE(const RuntimeString& section, const RuntimeString& key, const RuntimeString& value) {
    IniTable& table = globalIniTable;
    int s = FindSection(table, section);
    if (key.length == 0) {
        if (s < 0) return;
        table.sections.RemoveAt(s);
        table.dirty = 1;
        return;
    }
    if (s < 0) {
        IniSection added;
        added.name = section;
        table.sections.Append(added);
        s = table.sections.count - 1;
    }
    GrowList<IniEntry>& entries = table.sections[s].entries;
    int e = FindEntry(entries, key);
    table.dirty = 1;
    if (e < 0)
        entries.Append(IniEntry{key, value});
    else if (value.length != 0)
        entries[e].value = value;
    else
        entries.RemoveAt(e);
}

void CloseIniTable() {
    globalIniTable.Save();
    RuntimeString released(std::move(globalIniTable.fileName));
    globalIniTable.sections.Release();
}
