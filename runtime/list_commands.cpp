#include "runtime/list_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/text_commands.h"

namespace {
// Stores the texts as a one-dimensional array of exactly that many elements.
template <class Text>
void FillArray(RuntimeArray<RuntimeString>& array, const std::vector<Text>& texts) {
    array.Dimension(static_cast<double>(texts.size()), 0, 0, 0);
    for (size_t i = 0; i < texts.size(); ++i)
        array.At(static_cast<int>(i), 0, 0, 0)->Assign(texts[i]);
}
}  // namespace

double SPLITTEXT(const RuntimeString& text, RuntimeArray<RuntimeString>& pieces,
                 const RuntimeString& delimiters) {
    // Copies first: either argument may be an element of pieces, which the
    // DIM below replaces. The copy of the text is cut in place.
    RuntimeString source(text);
    RuntimeString set(delimiters);
    pieces.Dimension(0, 0, 0, 0);

    std::vector<const char*> found;
    char* p = source.data;
    for (;;) {
        p += std::strspn(p, set.GetCString());
        if (*p == 0) break;
        found.push_back(p);
        p += std::strcspn(p, set.GetCString());
        if (*p != 0) *p++ = 0;
    }
    FillArray(pieces, found);
    return static_cast<double>(found.size());
}

double LISTDIRECTORY(const RuntimeString& pattern, RuntimeArray<RuntimeString>& names) {
    RuntimeString match(pattern);  // may be an element of names
    std::vector<RuntimeString> folders;
    std::vector<RuntimeString> files;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            struct stat info;
            if (stat(entry->d_name, &info) == 0 && S_ISDIR(info.st_mode)) {
                folders.emplace_back(entry->d_name);
            } else if (WILDCARDMATCH(match.GetCString(), entry->d_name)) {
                files.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    double result = static_cast<double>(files.size()) + 65536.0 * folders.size();
    folders.insert(folders.end(), files.begin(), files.end());
    FillArray(names, folders);
    return result;
}

RuntimeString REPLACETEXT(const RuntimeString& text, const RuntimeString& find,
                          const RuntimeString& replacement) {
    RuntimeString source(text);  // its counted bytes, up to their first NUL
    const char* pattern = find.GetCString();
    const size_t findLength = std::strlen(pattern);
    if (findLength == 0) return source;
    const char* with = replacement.GetCString();
    const size_t withLength = std::strlen(with);
    // The matches are counted first, so that the result is allocated once
    // and every piece is copied straight to its place.
    uint64_t total = std::strlen(source.data);
    for (const char* m = source.data; (m = std::strstr(m, pattern)) != nullptr; m += findLength)
        total = total + withLength - findLength;
    if (total >= UINT32_MAX) throw std::bad_alloc();
    RuntimeString result;
    result.Reserve(static_cast<uint32_t>(total));
    char* out = result.data;
    const char* p = source.data;
    for (const char* match; (match = std::strstr(p, pattern)) != nullptr; p = match + findLength) {
        out = std::copy(p, match, out);
        out = std::copy(with, with + withLength, out);
    }
    out = std::copy(p, p + std::strlen(p), out);
    *out = 0;
    result.length = static_cast<uint32_t>(total);
    return result;
}
