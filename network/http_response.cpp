#include "network/http_response.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
// Headers, or a line of the chunked coding, beyond this are no answer a
// game waits for.
constexpr size_t kHeaderLimit = 65536;

bool Stored(const ChunkedBody::Store& store, const char* bytes, size_t size) {
    return size == 0 || store(bytes, size);
}
}  // namespace

HttpProgress ChunkedBody::Take(const char* bytes, size_t size, const Store& store) {
    while (size > 0 && state != kEnd) {
        size_t used;
        if (state == kData) {
            used = static_cast<size_t>(std::min<unsigned long long>(dataLeft, size));
            if (!Stored(store, bytes, used)) return HttpProgress::kFailed;
            dataLeft -= used;
            if (dataLeft == 0) state = kDataEnd;
        } else {
            const char* lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', size));
            used = lineEnd == nullptr ? size : static_cast<size_t>(lineEnd - bytes) + 1;
            line.append(bytes, lineEnd == nullptr ? size : used - 1);
            if (line.size() > kHeaderLimit) return HttpProgress::kFailed;
            if (lineEnd != nullptr && !EndLine()) return HttpProgress::kFailed;
        }
        bytes += used;
        size -= used;
    }
    return state == kEnd ? HttpProgress::kWhole : HttpProgress::kMore;
}

// Acts on the line just completed; false when it breaks the coding.
bool ChunkedBody::EndLine() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool valid = true;
    if (state == kSize) {
        valid = ReadSize();
        state = dataLeft > 0 ? kData : kTrailer;
    } else if (state == kDataEnd) {
        valid = line.empty();
        state = kSize;
    } else if (line.empty()) {
        state = kEnd;
    }
    line.clear();
    return valid;
}

// The size line's hex digits into dataLeft: at least one, below 2^63, then
// nothing, blanks or an extension.
bool ChunkedBody::ReadSize() {
    size_t at = 0;
    dataLeft = 0;
    for (; at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at])); ++at) {
        if (dataLeft >> 59 != 0) return false;
        int c = std::tolower(static_cast<unsigned char>(line[at]));
        dataLeft = dataLeft * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    if (at == 0) return false;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at == line.size() || line[at] == ';';
}

HttpProgress HttpResponse::Take(const char* bytes, size_t size) {
    size_t body = 0;
    if (!inBody) {
        while (body < size && !inBody) {
            char c = bytes[body++];
            if (c == '\n')
                inBody = ++lineEnds == 2;
            else if (c != '\r')
                lineEnds = 0;
        }
        headers.append(bytes, body);
        if (headers.size() > kHeaderLimit) return HttpProgress::kFailed;
        if (!inBody) return HttpProgress::kMore;
        if (!Successful() || !ReadFraming()) return HttpProgress::kFailed;
    }
    const char* rest = bytes + body;
    size_t restSize = size - body;
    if (chunked) return chunks.Take(rest, restSize, store);
    if (lengthLeft < 0) return Stored(store, rest, restSize) ? HttpProgress::kMore : HttpProgress::kFailed;
    // Bytes beyond the declared length are not the body.
    size_t used = static_cast<size_t>(std::min<long long>(lengthLeft, static_cast<long long>(restSize)));
    if (!Stored(store, rest, used)) return HttpProgress::kFailed;
    lengthLeft -= static_cast<long long>(used);
    return lengthLeft == 0 ? HttpProgress::kWhole : HttpProgress::kMore;
}

// A status line "HTTP/x.y 2nn ...".
bool HttpResponse::Successful() const {
    size_t lineEnd = headers.find('\n');
    size_t space = headers.find(' ');
    if (headers.compare(0, 5, "HTTP/") != 0 || space > lineEnd || space + 4 > lineEnd) return false;
    const char* code = headers.c_str() + space + 1;
    return code[0] == '2' && std::isdigit(static_cast<unsigned char>(code[1])) &&
           std::isdigit(static_cast<unsigned char>(code[2])) &&
           (code[3] == ' ' || code[3] == '\r' || code[3] == '\n');
}

// The values of the headers called name (lower case, with its colon), in
// order, without the blanks around them.
std::vector<std::string> HttpResponse::Values(const char* name) const {
    std::vector<std::string> values;
    size_t nameLength = std::strlen(name);
    for (size_t at = headers.find('\n'); at != std::string::npos; at = headers.find('\n', at + 1)) {
        if (strncasecmp(headers.c_str() + at + 1, name, nameLength) != 0) continue;
        size_t begin = headers.find_first_not_of(" \t", at + 1 + nameLength);
        size_t end = headers.find('\n', begin);
        std::string value = headers.substr(begin, end - begin);
        value.erase(value.find_last_not_of(" \t\r") + 1);
        values.push_back(value);
    }
    return values;
}

// The transfer codings of all Transfer-Encoding lines, in order.
std::vector<std::string> HttpResponse::TransferCodings() const {
    std::vector<std::string> codings;
    for (const std::string& value : Values("transfer-encoding:")) {
        for (size_t begin = 0; begin <= value.size();) {
            size_t end = std::min(value.find(',', begin), value.size());
            size_t first = value.find_first_not_of(" \t", begin);
            // Empty elements of the list count for nothing.
            if (first < end) {
                size_t last = value.find_last_not_of(" \t", end - 1);
                codings.push_back(value.substr(first, last + 1 - first));
            }
            begin = end + 1;
        }
    }
    return codings;
}

// How the body ends. The chunked coding overrides any Content-Length; it is
// the only coding taken off, so a body in any other (gzip...) is refused
// rather than stored as it came. false for that and for a Content-Length that
// is no number.
bool HttpResponse::ReadFraming() {
    const std::vector<std::string> codings = TransferCodings();
    if (!codings.empty()) {
        chunked = codings.size() == 1 && strcasecmp(codings[0].c_str(), "chunked") == 0;
        return chunked;
    }
    const std::vector<std::string> lengths = Values("content-length:");
    if (lengths.empty()) return true;
    const std::string& value = lengths.back();
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    lengthLeft = std::strtoll(value.c_str(), nullptr, 10);
    return errno == 0;
}
