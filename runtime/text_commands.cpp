/*
 * Implements the program's text commands: case shifting, character codes, search, slicing,
 * wildcard matching, set scans, hex digits and console output, plus RuntimeString's in-place
 * edits. Most scan NUL-terminated bytes, so a NUL stored inside a text ends what they see.
 */
#include "runtime/text_commands.h"

#include <cstdio>
#include <cstring>

#include "frame/project_settings.h"
#include "frame/truncate.h"
#include "runtime/string_operators.h"

RuntimeString commandLine;

namespace {
RuntimeString ShiftCase(const RuntimeString& text, char from, char to) {
    RuntimeString copy(text);
    for (char* p = copy.data; *p != 0; ++p)
        if (*p >= from && *p <= from + 25) *p = static_cast<char>(*p - from + to);
    return copy;
}

bool IsLetter(unsigned char c) {
    // Only ASCII letters pass: bit 5 folds upper case onto lower, so 'Q' (0x51) tests as 'q'
    // (0x71).
    return (c | 32) >= 'a' && (c | 32) <= 'z';
}

bool SameByte(unsigned char p, unsigned char t) {
    return p == t || (IsLetter(p) && IsLetter(t) && (p | 32) == (t | 32));
}

bool OnlyStars(const char* p) {
    while (*p == '*') ++p;
    return *p == 0;
}
}  // namespace

RuntimeString TEXTLOWER(const RuntimeString& text) {
    return ShiftCase(text, 'A', 'a');
}
RuntimeString TEXTUPPER(const RuntimeString& text) {
    return ShiftCase(text, 'a', 'A');
}

double TEXTLENGTH(const RuntimeString& text) {
    return static_cast<double>(text.length);
}

RuntimeString CHARFROMCODE(double code) {
    // Only the low byte of the truncated code is kept, so 321 gives 65. A code of 0 gives an empty
    // text.
    char bytes[2] = {static_cast<char>(TruncateToUnsigned(code) & 0xFF), 0};
    return RuntimeString(bytes);
}

double CODEOFCHAR(const RuntimeString& text) {
    return static_cast<unsigned char>(text.GetCString()[0]);
}

double TEXTFIND(const char* text, const char* search) {
    // An empty search gives 0. Positions count from 0, and -1 means no hit.
    if (*search == 0) return 0;
    const char* hit = std::strstr(text, search);
    return hit == nullptr ? -1.0 : static_cast<double>(hit - text);
}
double TEXTFIND(const RuntimeString& text, const RuntimeString& search) {
    return TEXTFIND(text.data, search.data);
}
double TEXTFIND(const RuntimeString& text, const char* search) {
    return TEXTFIND(text.data, search);
}
double TEXTFIND(const char* text, const RuntimeString& search) {
    return TEXTFIND(text, search.data);
}

RuntimeString TEXTSLICE(const RuntimeString& text, double start, double count) {
    RuntimeString result;
    uint32_t end = TruncateToUnsigned(start + count);
    // A slice past the end keeps what remains: "hello" from 3 for 5 gives end 8, count 2 and the
    // result "lo".
    if (text.length < end) count = static_cast<double>(text.length) - start;
    if (!(count > 0) || start > text.length || start < 0) return result;
    // NaN starts and counts fail the tests above only partly; a NaN start is
    // caught here so the truncations below stay inside the text.
    if (start != start) return result;
    uint32_t from = TruncateToUnsigned(start);
    result.Assign(text.data + from);
    uint32_t cut = TruncateToUnsigned(count);
    if (cut < result.length) result.Truncate(static_cast<int>(cut));
    return result;
}

RuntimeString COMMANDLINE() {
    return RuntimeString(commandLine);
}

void CONSOLEPRINT(const RuntimeString& text) {
    std::printf("%s", text.GetCString());
}

void TRACETEXT(const char* text) {
    if (debugOutputSetting != 0) {
        CONSOLEPRINT(Concatenate(RuntimeString(text), "\n"));
    } else {
        // puts adds the newline itself, while the debug path appends it before printing.
        std::puts(text);
    }
}

// '*' matches any run, '?' matches any byte but '.', and letters match in either case. After a
// star, each mismatch retries the segment one text position later, and without a star a mismatch
// fails. For "*.TXT" against "a.txt", '.' misses 'a', and the retry from ".txt" matches to the
// end.
int WILDCARDMATCH(const char* pattern, const char* text) {
    const char* segment = pattern;
    const char* attempt = text;
    bool star = false;
    for (;;) {
        if (*attempt == 0) return OnlyStars(segment) ? 1 : 0;
        const char* p = segment;
        const char* t = attempt;
        bool mismatch = false;
        for (;;) {
            if (*p == '*') {
                while (*p == '*') ++p;
                if (*p == 0) return 1;
                segment = p;
                attempt = t;
                star = true;
                break;
            }
            if ((*p == '?' && *t == '.') || (*p != '?' && !SameByte(*p, *t))) {
                mismatch = true;
                break;
            }
            ++p;
            ++t;
            if (*t == 0) return OnlyStars(p) ? 1 : 0;
        }
        if (mismatch) {
            if (!star) return 0;
            ++attempt;
        }
    }
}

const char* FindFirstOfSet(const char* text, const char* set) {
    // Gives the first text byte that is also in set, or null. An empty set finds nothing.
    if (*set == 0) return nullptr;
    for (; *text != 0; ++text)
        if (std::strchr(set, *text) != nullptr) return text;
    return nullptr;
}

const char* FindFirstNotInSet(const char* text, const char* set) {
    for (; *text != 0; ++text)
        if (*set == 0 || std::strchr(set, *text) == nullptr) return text;
    return nullptr;
}

RuntimeString BytesToHex(const uint8_t* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    RuntimeString result;
    if (count < 0) count = 0;
    // Makes room for two upper-case digits per byte, high nibble first (0xA7 gives "A7"), plus the
    // NUL.
    result.Reserve(2u * static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        result.data[2 * i] = kDigits[bytes[i] >> 4];
        result.data[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    result.data[2 * count] = 0;
    // The digits went straight into the buffer, so length is recounted from the NUL.
    result.RecountLength();
    return result;
}

void RuntimeString::TrimControlTail() {
    while (length > 0 && static_cast<unsigned char>(data[length - 1]) <= 31) data[--length] = 0;
}

void RuntimeString::Truncate(int position) {
    data[position] = 0;
    // Recounting stops at the first NUL, so an earlier NUL leaves the text shorter than position.
    RecountLength();
}

void RuntimeString::ForwardSlashes() {
    if (length == 0) return;
    for (char* p = data; *p != 0; ++p)
        if (*p == '\\') *p = '/';
}
