#include "runtime/list_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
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
    // The copy of the text is cut at each match and the result built from
    // the pieces.
    RuntimeString source(text);
    size_t findLength = std::strlen(find.GetCString());
    if (findLength == 0) return source;
    RuntimeString result;
    char* p = source.data;
    while (char* match = std::strstr(p, find.GetCString())) {
        *match = 0;
        result.Append(p);
        result.Append(replacement.GetCString());
        p = match + findLength;
    }
    result.Append(p);
    return result;
}
