#include "network/http_download.h"

#include <cstdio>

#include "frame/file_replacement.h"
#include "frame/truncate.h"
#include "network/http_response.h"

namespace {
constexpr int kRequestBytes = 4096;
constexpr int kReadBytes = 4095;

// Bytes that would change what the request says: line ends, other control
// bytes and blanks.
bool SafeInRequest(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        if (*c <= ' ' || *c == 0x7F) return false;
    return true;
}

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
    HttpResponse response([&out](const char* bytes, size_t size) {
        return std::fwrite(bytes, size, 1, out.file) == 1;
    });
    char buffer[kRequestBytes];
    HttpProgress progress = HttpProgress::kMore;
    while (progress == HttpProgress::kMore) {
        // A server that stays silent too long has stalled.
        NLsocket ready;
        if (nlPollGroup(group, NL_READ_STATUS, &ready, 1, idleTimeoutMs) != 1) break;
        NLint got = nlRead(socket, buffer, kReadBytes);
        if (got < 0) {
            if (nlGetError() == NL_MESSAGE_END && response.EndsAtClose())
                progress = HttpProgress::kWhole;
            break;
        }
        progress = response.Take(buffer, static_cast<size_t>(got));
    }
    if (progress != HttpProgress::kWhole) {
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
