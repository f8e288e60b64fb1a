// HTTP/1.0 download of one resource into a file.
#pragma once

#include <cstdint>

#include "network/net_game.h"
#include "runtime/runtime_string.h"

// How long the server may stay silent before the download gives up.
constexpr int kHttpIdleTimeoutMs = 30000;

// 1.0 when the server sent a 2xx response whole (its chunked coding to the
// end, else as long as its Content-Length, else up to the close of the
// connection) and the file was replaced by its body; else 0.0 and the file is
// as it was.
double DOWNLOADTOFILE(const RuntimeString& host, const RuntimeString& path, double port,
                      const RuntimeString& file);

// GET path from host:port (port modulo 65,536) into file. A host or path
// holding blanks or control bytes is refused; an empty path is "/". HawkNL
// is shut down afterwards, so a net game that runs is ended first (game may
// be null). 1 or 0 as for DOWNLOADTOFILE.
uint8_t HttpGetToFile(NetGame* game, const char* host, const char* path, int port, const char* file,
                      int idleTimeoutMs = kHttpIdleTimeoutMs);
