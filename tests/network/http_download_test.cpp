// The HTTP download against Python's http.server and against a scripted
// server that answers each path in its own way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net_fixture.h"
#include "network/http_download.h"
#include "support/temp_folder.h"

namespace {
class HttpDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeTempFolder("http_download_test."); }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string PathOf(const std::string& name) const { return folder + "/" + name; }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // How long a download waits for a server that sends nothing: longer than
    // any pause of a loaded machine between the pieces a server sends.
    static constexpr int kPatientMs = 10000;

    int Get(const std::string& path, int port, const std::string& target, int idleMs = kPatientMs) {
        return HttpGetToFile(nullptr, "127.0.0.1", path.c_str(), port, PathOf(target).c_str(), idleMs);
    }

    std::string folder;
};

// python3 -m http.server serving folder on a port of its choice.
class FileServer : public Subprocess {
  public:
    explicit FileServer(const std::string& folder)
        : Subprocess({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                      "--directory", folder},
                     true) {}

    // From its first line, "Serving HTTP on 127.0.0.1 port N (...".
    int Port() {
        std::string line = ReadLine();
        size_t at = line.find(" port ");
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
    }
};

TEST_F(HttpDownloadTest, FilesFromPythonsHttpServerArriveWhole) {
    const std::vector<std::pair<std::string, int>> files = {
        {"empty", 0}, {"one", 1}, {"read", 4095}, {"page", 4096}, {"mb", 1 << 20}, {"big", 3 << 20}};
    std::string make = "import os, sys\nfor name, size in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                       "    open(os.path.join('" + folder + "', 'served', name), 'wb').write(os.urandom(int(size)))\n";
    std::vector<std::string> args;
    for (const auto& file : files) {
        args.push_back(file.first);
        args.push_back(std::to_string(file.second));
    }
    ASSERT_EQ(std::system(("mkdir '" + PathOf("served") + "'").c_str()), 0);
    PythonProcess(make, args).Finish();
    FileServer server(PathOf("served"));
    int port = server.Port();
    ASSERT_NE(port, 0);
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        WriteFile(PathOf(file.first), "old");
        EXPECT_EQ(Get("/" + file.first, port, file.first), 1);
        std::string served = ReadFile(PathOf("served/" + file.first));
        EXPECT_EQ(served.size(), static_cast<size_t>(file.second));
        EXPECT_TRUE(ReadFile(PathOf(file.first)) == served);
    }
    // A missing file is a 404: the old file stays.
    WriteFile(PathOf("kept"), "old");
    EXPECT_EQ(Get("/missing", port, "kept"), 0);
    EXPECT_EQ(ReadFile(PathOf("kept")), "old");
    // The command's own form, through the net game's global.
    EXPECT_EQ(DOWNLOADTOFILE("127.0.0.1", "/one", port, Text(PathOf("command"))), 1.0);
    EXPECT_EQ(ReadFile(PathOf("command")), ReadFile(PathOf("served/one")));
}

// Answers each request by its path; prints the request bytes as hex.
const char* const kScriptedServer = R"(
import gzip, socket, time
chunked = b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n'
gzipped = gzip.compress(b'hello world')
gzipped_chunks = b'%x\r\n' % len(gzipped) + gzipped + b'\r\n0\r\n\r\n'
answers = {
    '/crlf': [b'HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody crlf'],
    '/lflf': [b'HTTP/1.0 200 OK\nA: b\n\nbody lflf'],
    '/lfcrlf': [b'HTTP/1.0 200 OK\r\nA: b\n\r\nbody lfcrlf'],
    '/split': [b'HTTP/1.0 200 OK\r\nA: b\r\n\r', b'\nbody split'],
    '/lastbyte': [b'HTTP/1.0 201 Created\r\n\r\n', b'next read'],
    '/inbody': [b'HTTP/1.0 200 OK\r\n\r\nline\n\nmore\r\n\r\n', b'\n\nend'],
    '/blank': [b'HTTP/1.0 200 OK\r\nA: b\n \nC: d\r\n\r\nbody blank'],
    '/length': [b'HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n', b'four'],
    '/early': [b'HTTP/1.0 200 OK\r\nA: b\r\n'],
    '/404': [b'HTTP/1.0 404 Not Found\r\n\r\nerror page'],
    '/nostatus': [b'hello\n\nbody'],
    '/short': [b'HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789'],
    '/long': [b'HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n' + b'0123456789' * 1024],
    '/badlength': [b'HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\nbody'],
    '/chunked': [chunked + b'5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n'],
    '/chunkedlength': [b'HTTP/1.1 200 OK\r\nContent-Length: 11\r\nTransfer-Encoding: chunked\r\n\r\n'
                       b'5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n'],
    '/chunkedsplit': [b'HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n1', b'0;name="a;b"\r',
                      b'\n0123456789abcdef\r', b'\nA\r\n0123', b'456789\r\n0\r\nTrailer: x\r', b'\n\r',
                      b'\n'],
    '/chunkedlf': [b'HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n'],
    '/badhex': [chunked + b'5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n'],
    '/nosize': [chunked + b'\r\nhello\r\n0\r\n\r\n'],
    '/sizejunk': [chunked + b'5x\r\nhello\r\n0\r\n\r\n'],
    '/nocrlf': [chunked + b'5\r\nhelloX6\r\n world\r\n0\r\n\r\n'],
    '/absurd': [chunked + b'10000000000000000\r\nhello\r\n0\r\n\r\n'],
    '/absurd63': [chunked + b'8000000000000000\r\nhello\r\n0\r\n\r\n'],
    '/cutchunks': [chunked + b'5\r\nhello\r\n'],
    '/cutdata': [chunked + b'5\r\nhel'],
    '/cuttrailer': [chunked + b'5\r\nhello\r\n0\r\n'],
    '/gzipchunked': [b'HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n' + gzipped_chunks],
    '/gziplines': [b'HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n' +
                   gzipped_chunks],
    '/gzip': [b'HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n' + gzipped],
    '/idle': [],
    '/idlebody': [b'HTTP/1.0 200 OK\r\n\r\nsome'],
    '/idlelength': [b'HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nfour'],
    '/idlechunked': [chunked + b'5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n'],
    '/idlechunks': [chunked + b'5\r\nhello\r\n'],
}
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen()
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    request = b''
    while b'\r\n\r\n' not in request:
        more = c.recv(4096)
        if not more:
            break
        request += more
    print(request.hex(), flush=True)
    path = request.split(b' ')[1].decode() if request.count(b' ') else ''
    try:
        for piece in answers.get(path, [b'HTTP/1.0 200 OK\r\n\r\nanything']):
            c.sendall(piece)
            time.sleep(0.05)
        if path.startswith('/idle'):
            c.recv(1)  # until the client gives up
    except ConnectionError:
        pass
    c.close()
)";

TEST_F(HttpDownloadTest, ResponsesOfAScriptedServer) {
    PythonProcess server(kScriptedServer, {});
    int port = std::stoi(server.ReadLine());
    // A server that falls silent for good: the download gives up sooner.
    constexpr int kSilentMs = 300;
    struct Case {
        const char* path;
        int result;
        std::string body;  // the file afterwards
        int idleMs = kPatientMs;
    };
    std::string tens;
    for (int i = 0; i < 10; ++i) tens += "0123456789";
    const Case cases[] = {
        {"/crlf", 1, "body crlf"},
        {"/lflf", 1, "body lflf"},
        {"/lfcrlf", 1, "body lfcrlf"},
        {"/split", 1, "body split"},
        {"/lastbyte", 1, "next read"},
        {"/inbody", 1, "line\n\nmore\r\n\r\n\n\nend"},
        {"/blank", 1, "body blank"},
        {"/length", 1, "four"},
        {"/early", 0, "old"},
        {"/404", 0, "old"},
        {"/nostatus", 0, "old"},
        {"/short", 0, "old"},
        // Only the declared length is the body.
        {"/long", 1, tens},
        {"/badlength", 0, "old"},
        // The chunked coding is taken off, also when a length stands beside it.
        {"/chunked", 1, "hello world"},
        {"/chunkedlength", 1, "hello world"},
        {"/chunkedsplit", 1, "0123456789abcdef0123456789"},
        {"/chunkedlf", 1, "abc"},
        {"/badhex", 0, "old"},
        {"/nosize", 0, "old"},
        {"/sizejunk", 0, "old"},
        {"/nocrlf", 0, "old"},
        {"/absurd", 0, "old"},
        {"/absurd63", 0, "old"},
        {"/cutchunks", 0, "old"},
        {"/cutdata", 0, "old"},
        {"/cuttrailer", 0, "old"},
        // No coding but chunked is taken off: the coded body is not the file.
        {"/gzipchunked", 0, "old"},
        {"/gziplines", 0, "old"},
        {"/gzip", 0, "old"},
        {"/idle", 0, "old", kSilentMs},
        {"/idlebody", 0, "old", kSilentMs},
        // A body that is whole ends the download without waiting for the close.
        {"/idlelength", 1, "four"},
        {"/idlechunked", 1, "hello world"},
        {"/idlechunks", 0, "old", kSilentMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteFile(PathOf("file"), "old");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Get(c.path, port, "file", c.idleMs), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(ReadFile(PathOf("file")), c.body);
        server.ReadLine();
    }
    // No temporary file is left behind.
    EXPECT_EQ(ReadFile(PathOf("file")), "old");
    PythonProcess list("import os, sys\nprint(sorted(os.listdir(sys.argv[1])))\n", {folder});
    EXPECT_EQ(list.ReadLine(), "['file']");
}

// curl, from the same server, stores the same body or fails too.
TEST_F(HttpDownloadTest, BodyFramingAgreesWithCurl) {
    PythonProcess server(kScriptedServer, {});
    int port = std::stoi(server.ReadLine());
    for (const char* path : {"/length", "/long", "/badlength", "/chunked", "/chunkedlength", "/chunkedsplit",
                             "/chunkedlf", "/badhex", "/nosize", "/nocrlf", "/absurd", "/absurd63",
                             "/cutchunks", "/cutdata", "/cuttrailer", "/idlelength", "/idlechunked"}) {
        SCOPED_TRACE(path);
        int ours = Get(path, port, "ours");
        server.ReadLine();
        std::string curl = "curl -s --max-time 20 -o '" + PathOf("curls") + "' http://127.0.0.1:" +
                           std::to_string(port) + path;
        int status = std::system(curl.c_str());
        server.ReadLine();
        EXPECT_EQ(ours, status == 0 ? 1 : 0);
        if (ours == 1) {
            EXPECT_EQ(ReadFile(PathOf("ours")), ReadFile(PathOf("curls")));
        }
    }
}

// A host text may name a port, as the net games' addresses do; the port
// argument is the one connected to, and the Host line is the text as given.
TEST_F(HttpDownloadTest, RequestIsExactAndUnsafeTextsAreRefused) {
    PythonProcess server(kScriptedServer, {});
    int port = std::stoi(server.ReadLine());
    for (const char* host : {"127.0.0.1", "127.0.0.1:1"}) {
        SCOPED_TRACE(host);
        ASSERT_EQ(HttpGetToFile(nullptr, host, "/x", port, PathOf("file").c_str()), 1);
        // The request bytes, as Python's bytes.hex() writes them.
        std::string request = std::string("GET /x HTTP/1.0\r\nHost:") + host +
                              "\r\nAccept: */*\r\nUser-Agent: Quorvin game\r\n\r\n";
        std::string hex;
        for (unsigned char c : request) {
            const char* digits = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        EXPECT_EQ(server.ReadLine(), hex);
    }
    // An empty path asks for "/".
    EXPECT_EQ(Get("", port, "file"), 1);
    EXPECT_EQ(server.ReadLine().substr(0, 18), "474554202f20485454");  // "GET / HTT"
    for (const char* path : {"/a b", "/a\r\nX: y", "/a\nb", "/\x01", "/\x7f", "/a\tb"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(path, port, "file"), 0);
    }
    for (const char* host : {"127.0.0.1\r\nX: y", "127.0.0.1 ", "local host"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(HttpGetToFile(nullptr, host, "/x", port, PathOf("file").c_str()), 0);
    }
    // None of them reached the server: the next request is the next it sees.
    EXPECT_EQ(Get("/crlf", port, "file"), 1);
    EXPECT_EQ(server.ReadLine().substr(0, 20), "474554202f63726c6620");  // "GET /crlf "
    // A request that does not fit the request buffer is refused too.
    EXPECT_EQ(Get("/" + std::string(5000, 'p'), port, "file"), 0);
}

TEST_F(HttpDownloadTest, NoListenerNoHostAndAnUnwritableFileGiveZero) {
    WriteFile(PathOf("file"), "old");
    EXPECT_EQ(Get("/", FreePort(), "file"), 0);
    EXPECT_EQ(HttpGetToFile(nullptr, "", "/", 80, PathOf("file").c_str()), 0);
    EXPECT_EQ(ReadFile(PathOf("file")), "old");
    PythonProcess server(kScriptedServer, {});
    int port = std::stoi(server.ReadLine());
    EXPECT_EQ(Get("/crlf", port, "no/such/folder/file"), 0);
}
}  // namespace
