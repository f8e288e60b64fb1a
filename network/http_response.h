// The response to a download's request as it arrives, in pieces of any size:
// the status line and headers, then the body as its framing says, handed on
// piece by piece.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class HttpProgress { kMore, kWhole, kFailed };

// A body in the chunked coding: each chunk is a line with its size in hex
// (extensions after ';' ignored), its bytes and a line end; a chunk of size 0
// ends them, followed by trailer lines (ignored) and an empty line. Lines end
// in a line feed with an optional carriage return before it.
class ChunkedBody {
  public:
    // Takes each piece of the decoded body; false when that failed.
    using Store = std::function<bool(const char* bytes, size_t size)>;

    // Takes the next bytes and stores what they hold of the body.
    HttpProgress Take(const char* bytes, size_t size, const Store& store);

  private:
    enum State { kSize, kData, kDataEnd, kTrailer, kEnd };

    bool EndLine();
    bool ReadSize();

    State state = kSize;
    std::string line;
    unsigned long long dataLeft = 0;
};

// The headers end at the first empty line (a line feed, optional carriage
// returns, a line feed); only a 2xx status is taken. The body ends where its
// framing says: the chunked coding, else the Content-Length, else the close
// of the connection.
class HttpResponse {
  public:
    using Store = ChunkedBody::Store;

    explicit HttpResponse(Store store) : store(std::move(store)) {}

    // Takes the next bytes; kWhole once the body is complete, kFailed when
    // the response is not one to store.
    HttpProgress Take(const char* bytes, size_t size);

    // Whether the close of the connection ends the body.
    bool EndsAtClose() const { return inBody && !chunked && lengthLeft < 0; }

  private:
    bool Successful() const;
    std::vector<std::string> Values(const char* name) const;
    std::vector<std::string> TransferCodings() const;
    bool ReadFraming();

    Store store;
    int lineEnds = 0;
    bool inBody = false;
    std::string headers;
    bool chunked = false;
    ChunkedBody chunks;
    // Bytes of the body still to come; -1 when the close ends it.
    long long lengthLeft = -1;
};
