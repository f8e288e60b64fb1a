// pack_archive OUTPUT FILE...: packs files into a ".sbx" archive that the
// engine's ResolvePackedFile reads.
//
// Each file becomes one entry under its base name: a 32-bit unpacked length
// and an LZO1X-1 stream. The directory follows the entries, then the trailer
// "sbX" with the directory's offset from the start of the file.
#include <lzo/lzo1x.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
void PutInt32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Pack(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    // LZO's documented worst case for incompressible input.
    std::vector<uint8_t> stream(data.size() + data.size() / 16 + 64 + 3);
    lzo_uint length = stream.size();
    if (lzo1x_1_compress(data.data(), data.size(), stream.data(), &length, work.data()) != LZO_E_OK)
        return false;
    PutInt32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), stream.begin(), stream.begin() + length);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT FILE...\n", argv[0]);
        return 2;
    }
    if (lzo_init() != LZO_E_OK) return 1;
    std::vector<uint8_t> archive, directory;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        std::string name = BaseName(argv[i]);
        if (name.empty() || name.size() > 255 || archive.size() > INT32_MAX) {
            std::fprintf(stderr, "cannot store %s\n", argv[i]);
            return 1;
        }
        uint32_t offset = static_cast<uint32_t>(archive.size());
        if (!Pack(data, archive) || archive.size() > INT32_MAX) {
            std::fprintf(stderr, "cannot pack %s\n", argv[i]);
            return 1;
        }
        directory.push_back(static_cast<uint8_t>(name.size()));
        directory.insert(directory.end(), name.begin(), name.end());
        PutInt32(directory, offset);
        PutInt32(directory, static_cast<uint32_t>(archive.size() - offset));
    }
    directory.push_back(0);
    uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive.insert(archive.end(), directory.begin(), directory.end());
    archive.insert(archive.end(), {'s', 'b', 'X'});
    PutInt32(archive, directoryOffset);

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), archive.size());
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
