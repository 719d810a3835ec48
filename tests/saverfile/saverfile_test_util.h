// Small helpers of the saver file tests that need no platform.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace saverfiletest {

inline std::string WriteBytes(const std::string &name, const std::vector<BYTE> &bytes) {
    // The process id keeps test programs that run at once out of each other's files; within one
    // process, a repeated name overwrites.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vexa-saverfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// A zlib stream of `n` zero bytes, made without holding them.
inline std::vector<BYTE> ZeroStream(std::uint64_t n) {
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<BYTE> zeros(1 << 16), out, buffer(1 << 16);
    while (true) {
        // For n = 150000 the chunks are 65536, 65536 and 18928, and the last one gets Z_FINISH.
        // With n = 0 the first pass finishes at once and still yields a valid stream of nothing.
        std::uint64_t chunk = n < zeros.size() ? n : zeros.size();
        n -= chunk;
        z.next_in = zeros.data();
        z.avail_in = (uInt)chunk;
        int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        int r;
        // A full buffer may mean that more output is waiting, so deflate runs again until it
        // leaves room.
        do {
            z.next_out = buffer.data();
            z.avail_out = (uInt)buffer.size();
            r = deflate(&z, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (r == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

}  // namespace saverfiletest
