#include "network/http_download.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/file_replacement.h"
#include "runtime/truncate.h"

namespace {
constexpr int kRequestBytes = 4096;
constexpr int kReadBytes = 4095;
// Headers beyond this are no answer a game waits for.
constexpr size_t kHeaderLimit = 65536;

// Bytes that would change what the request says: line ends, other control
// bytes and blanks.
bool SafeInRequest(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        if (*c <= ' ' || *c == 0x7F) return false;
    return true;
}

// The response as it arrives: the headers up to the first empty line (a line
// feed, optional carriage returns, a line feed), then the body into the file.
class Response {
  public:
    explicit Response(FILE* file) : file(file) {}

    // Takes the next bytes; false when the download must stop.
    bool Take(const char* bytes, int size) {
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
            if (headers.size() > kHeaderLimit) return false;
            if (!inBody) return true;
            if (!Successful()) return false;
            expectedBytes = ContentLength();
        }
        if (body == size) return true;
        received += size - body;
        return std::fwrite(bytes + body, static_cast<size_t>(size - body), 1, file) == 1;
    }

    // Whether the headers ended and the body is as long as they said.
    bool Complete() const { return inBody && (expectedBytes < 0 || received >= expectedBytes); }

  private:
    // A status line "HTTP/x.y 2nn ...".
    bool Successful() const {
        size_t lineEnd = headers.find('\n');
        size_t space = headers.find(' ');
        if (headers.compare(0, 5, "HTTP/") != 0 || space > lineEnd || space + 4 > lineEnd) return false;
        const char* code = headers.c_str() + space + 1;
        return code[0] == '2' && std::isdigit(static_cast<unsigned char>(code[1])) &&
               std::isdigit(static_cast<unsigned char>(code[2])) &&
               (code[3] == ' ' || code[3] == '\r' || code[3] == '\n');
    }

    // The Content-Length header's value; -1 without one.
    long long ContentLength() const {
        static const char kName[] = "\ncontent-length:";
        for (size_t at = headers.find('\n'); at != std::string::npos; at = headers.find('\n', at + 1)) {
            if (strncasecmp(headers.c_str() + at, kName, sizeof kName - 1) != 0) continue;
            char* end = nullptr;
            long long value = std::strtoll(headers.c_str() + at + sizeof kName - 1, &end, 10);
            return value >= 0 ? value : -1;
        }
        return -1;
    }

    FILE* file;
    int lineEnds = 0;
    bool inBody = false;
    std::string headers;
    long long received = 0;
    long long expectedBytes = -1;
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
    NLint got;
    for (;;) {
        // A server that stays silent too long has stalled.
        NLsocket ready;
        if (nlPollGroup(group, NL_READ_STATUS, &ready, 1, idleTimeoutMs) != 1) {
            AbandonReplacement(out);
            return 0;
        }
        got = nlRead(socket, buffer, kReadBytes);
        if (got < 0) break;
        if (!response.Take(buffer, got)) {
            AbandonReplacement(out);
            return 0;
        }
    }
    if (nlGetError() != NL_MESSAGE_END || !response.Complete()) {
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

uint8_t HttpGetToFile(NetGame* game, const char* host, const char* path, int port,
                      const char* file, int idleTimeoutMs) {
    if (path[0] == 0) path = "/";
    if (!SafeInRequest(host) || !SafeInRequest(path)) return 0;
    char request[kRequestBytes];
    int length = std::snprintf(request, sizeof request,
                               "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Quorvin game\r\n\r\n",
                               path, host);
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
        if (nlGetAddrFromName(host, &address) && nlSetAddrPort(&address, static_cast<NLushort>(port))) {
            socket = nlOpen(0, NL_RELIABLE);
            if (nlConnect(socket, &address)) result = Fetch(socket, request, length, file, idleTimeoutMs);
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
