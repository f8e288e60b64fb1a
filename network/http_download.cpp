#include "network/http_download.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/file_replacement.h"
#include "runtime/truncate.h"

namespace {
constexpr int kRequestBytes = 4096;
constexpr int kReadBytes = 4095;
// Headers, or a line of the chunked coding, beyond this are no answer a
// game waits for.
constexpr size_t kHeaderLimit = 65536;

// Bytes that would change what the request says: line ends, other control
// bytes and blanks.
bool SafeInRequest(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        if (*c <= ' ' || *c == 0x7F) return false;
    return true;
}

enum class Progress { kMore, kWhole, kFailed };

// Appends size bytes to file; false when that failed.
bool Store(FILE* file, const char* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, size, 1, file) == 1;
}

// A body in the chunked coding: each chunk is a line with its size in hex
// (extensions after ';' ignored), its bytes and a line end; a chunk of size 0
// ends them, followed by trailer lines (ignored) and an empty line. Lines end
// in a line feed with an optional carriage return before it.
class ChunkedBody {
  public:
    // Takes the next bytes and stores what they hold of the body.
    Progress Take(const char* bytes, size_t size, FILE* file) {
        while (size > 0 && state != kEnd) {
            size_t used;
            if (state == kData) {
                used = static_cast<size_t>(std::min<unsigned long long>(dataLeft, size));
                if (!Store(file, bytes, used)) return Progress::kFailed;
                dataLeft -= used;
                if (dataLeft == 0) state = kDataEnd;
            } else {
                const char* lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', size));
                used = lineEnd == nullptr ? size : static_cast<size_t>(lineEnd - bytes) + 1;
                line.append(bytes, lineEnd == nullptr ? size : used - 1);
                if (line.size() > kHeaderLimit) return Progress::kFailed;
                if (lineEnd != nullptr && !EndLine()) return Progress::kFailed;
            }
            bytes += used;
            size -= used;
        }
        return state == kEnd ? Progress::kWhole : Progress::kMore;
    }

  private:
    enum State { kSize, kData, kDataEnd, kTrailer, kEnd };

    // Acts on the line just completed; false when it breaks the coding.
    bool EndLine() {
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

    // The size line's hex digits into dataLeft: at least one, below 2^63,
    // then nothing, blanks or an extension.
    bool ReadSize() {
        size_t at = 0;
        dataLeft = 0;
        for (; at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at])); ++at) {
            if (dataLeft >> 59 != 0) return false;
            int c = std::tolower(static_cast<unsigned char>(line[at]));
            dataLeft =
                dataLeft * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        }
        if (at == 0) return false;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        return at == line.size() || line[at] == ';';
    }

    State state = kSize;
    std::string line;
    unsigned long long dataLeft = 0;
};

// The response as it arrives: the headers up to the first empty line (a line
// feed, optional carriage returns, a line feed), then the body into the file.
// The body ends where its framing says: the chunked coding, else the
// Content-Length, else the close of the connection.
class Response {
  public:
    explicit Response(FILE* file) : file(file) {}

    // Takes the next bytes.
    Progress Take(const char* bytes, int size) {
        int body = 0;
        if (!inBody) {
            while (body < size && !inBody) {
                char c = bytes[body++];
                if (c == '\n')
                    inBody = ++lineEnds == 2;
                else if (c != '\r')
                    lineEnds = 0;
            }
            headers.append(bytes, static_cast<size_t>(body));
            if (headers.size() > kHeaderLimit) return Progress::kFailed;
            if (!inBody) return Progress::kMore;
            if (!Successful() || !ReadFraming()) return Progress::kFailed;
        }
        const char* rest = bytes + body;
        size_t restSize = static_cast<size_t>(size - body);
        if (chunked) return chunks.Take(rest, restSize, file);
        if (lengthLeft < 0)
            return Store(file, rest, restSize) ? Progress::kMore : Progress::kFailed;
        // Bytes beyond the declared length are not the body.
        size_t used =
            static_cast<size_t>(std::min<long long>(lengthLeft, static_cast<long long>(restSize)));
        if (!Store(file, rest, used)) return Progress::kFailed;
        lengthLeft -= static_cast<long long>(used);
        return lengthLeft == 0 ? Progress::kWhole : Progress::kMore;
    }

    // Whether the close of the connection ends the body.
    bool EndsAtClose() const { return inBody && !chunked && lengthLeft < 0; }

  private:
    // A status line "HTTP/x.y 2nn ...".
    bool Successful() const {
        size_t lineEnd = headers.find('\n');
        size_t space = headers.find(' ');
        if (headers.compare(0, 5, "HTTP/") != 0 || space > lineEnd || space + 4 > lineEnd)
            return false;
        const char* code = headers.c_str() + space + 1;
        return code[0] == '2' && std::isdigit(static_cast<unsigned char>(code[1])) &&
               std::isdigit(static_cast<unsigned char>(code[2])) &&
               (code[3] == ' ' || code[3] == '\r' || code[3] == '\n');
    }

    // The values of the headers called name (lower case, with its colon), in
    // order, without the blanks around them.
    std::vector<std::string> Values(const char* name) const {
        std::vector<std::string> values;
        size_t nameLength = std::strlen(name);
        for (size_t at = headers.find('\n'); at != std::string::npos;
             at = headers.find('\n', at + 1)) {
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
    std::vector<std::string> TransferCodings() const {
        std::vector<std::string> codings;
        for (const std::string& value : Values("transfer-encoding:")) {
            for (size_t begin = 0; begin <= value.size();) {
                size_t end = std::min(value.find(',', begin), value.size());
                size_t first = value.find_first_not_of(" \t", begin);
                size_t last = value.find_last_not_of(" \t", end - 1);
                // Empty elements of the list count for nothing.
                if (first < end) codings.push_back(value.substr(first, last + 1 - first));
                begin = end + 1;
            }
        }
        return codings;
    }

    // How the body ends. The chunked coding overrides any Content-Length;
    // it is the only coding taken off, so a body in any other (gzip...) is
    // refused rather than stored as it came. false for that and for a
    // Content-Length that is no number.
    bool ReadFraming() {
        const std::vector<std::string> codings = TransferCodings();
        if (!codings.empty()) {
            chunked = codings.size() == 1 && strcasecmp(codings[0].c_str(), "chunked") == 0;
            return chunked;
        }
        const std::vector<std::string> lengths = Values("content-length:");
        if (lengths.empty()) return true;
        const std::string& value = lengths.back();
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        errno = 0;
        lengthLeft = std::strtoll(value.c_str(), nullptr, 10);
        return errno == 0;
    }

    FILE* file;
    int lineEnds = 0;
    bool inBody = false;
    std::string headers;
    bool chunked = false;
    ChunkedBody chunks;
    // Bytes of the body still to come; -1 when the close ends it.
    long long lengthLeft = -1;
};

// Sends the request on a connected socket and stores the body of the
// response in file. 1 or 0.
uint8_t Fetch(NLsocket socket, const char* request, int requestLength, const char* file,
              int idleTimeoutMs) {
    FileReplacement out;
    if (!BeginReplacement(out, file)) {
        std::printf("can't write to file: %s\n", file);
        return 0;
    }
    if (nlWrite(socket, request, requestLength) == NL_INVALID) {
        AbandonReplacement(out);
        return 0;
    }
    NLint group = nlGroupCreate();
    nlGroupAddSocket(group, socket);
    Response response(out.file);
    char buffer[kRequestBytes];
    Progress progress = Progress::kMore;
    while (progress == Progress::kMore) {
        // A server that stays silent too long has stalled.
        NLsocket ready;
        if (nlPollGroup(group, NL_READ_STATUS, &ready, 1, idleTimeoutMs) != 1) break;
        NLint got = nlRead(socket, buffer, kReadBytes);
        if (got < 0) {
            if (nlGetError() == NL_MESSAGE_END && response.EndsAtClose())
                progress = Progress::kWhole;
            break;
        }
        progress = response.Take(buffer, got);
    }
    if (progress != Progress::kWhole) {
        AbandonReplacement(out);
        return 0;
    }
    if (!CommitReplacement(out)) {
        std::printf("can't write to file: %s\n", file);
        return 0;
    }
    return 1;
}
}  // namespace

uint8_t HttpGetToFile(NetGame* game, const char* host, const char* path, int port, const char* file,
                      int idleTimeoutMs) {
    if (path[0] == 0) path = "/";
    if (!SafeInRequest(host) || !SafeInRequest(path)) return 0;
    char request[kRequestBytes];
    int length = std::snprintf(
        request, sizeof request,
        "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Quorvin game\r\n\r\n", path,
        host);
    if (length < 0 || length >= kRequestBytes) return 0;
    // HawkNL's shutdown below closes every socket: a game that runs ends
    // first, with its goodbyes, instead of losing its sockets under the
    // worker.
    if (game != nullptr) EndNetGame(*game);
    uint8_t result = 0;
    NLsocket socket = NL_INVALID;
    if (nlInit()) {
        nlSelectNetwork(NL_IP);
        nlEnable(NL_SOCKET_STATS);
        nlEnable(NL_BLOCKING_IO);
        NLaddress address;
        if (nlGetAddrFromName(host, &address) &&
            nlSetAddrPort(&address, static_cast<NLushort>(port))) {
            socket = nlOpen(0, NL_RELIABLE);
            if (nlConnect(socket, &address))
                result = Fetch(socket, request, length, file, idleTimeoutMs);
        }
    }
    nlClose(socket);
    nlShutdown();
    return result;
}

double DOWNLOADTOFILE(const RuntimeString& host, const RuntimeString& path, double port,
                      const RuntimeString& file) {
    return HttpGetToFile(netGame, host.GetCString(), path.GetCString(), TruncateToInt(port),
                         file.GetCString()) == 1
               ? 1.0
               : 0.0;
}
