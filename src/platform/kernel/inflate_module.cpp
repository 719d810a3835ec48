// "INFLATE.DLL": many zlib streams of one file inflated at once. Each worker thread takes the
// next stream in file order, reads it with pread (the file's position stays where the caller
// left it), and inflates it in one call of libdeflate into the caller's room. A stream that is
// not whole, or that does not fit, is left to the caller, whose own inflater decides what such
// a stream gives; so whatever this module does, the caller ends with the same bytes.
#include <libdeflate.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/inflate_module.h"
#include "platform/kernel/kernel_state.h"
#include "platform/kernel/library_table.h"
#include "platform/win32/inflate.h"

namespace vexa::platform {
namespace {

// Workers of one call: one a core the process may run on, at most eight. Each holds one
// compressed stream at a time, and together they hold about 32 MiB at most, so that a file of
// large pictures takes few workers rather than much memory.
constexpr unsigned kMaxWorkers = 8;
constexpr std::size_t kInputInFlight = std::size_t{32} << 20;

unsigned Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Workers(const INFLATESTREAM *streams, LONG count) {
    std::size_t longest = 1;
    for (LONG i = 0; i < count; ++i) longest = std::max<std::size_t>(longest, streams[i].length);
    const std::size_t bymemory = std::max<std::size_t>(1, kInputInFlight / longest);
    return static_cast<unsigned>(
        std::min<std::size_t>({static_cast<std::size_t>(count), Cores(), kMaxWorkers, bymemory}));
}

bool ReadAt(int fd, unsigned char *buffer, std::size_t n, off_t offset) {
    while (n > 0) {
        ssize_t got = ::pread(fd, buffer, n, offset);
        if (got <= 0) return false;
        buffer += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

void InflateOne(int fd, libdeflate_decompressor *decompressor, std::vector<unsigned char> &input,
                INFLATESTREAM &stream) {
    stream.done = 0;
    stream.stored = 0;
    if (stream.offset < 0 || stream.output == nullptr || stream.length == 0) return;
    try {
        input.resize(stream.length);
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!ReadAt(fd, input.data(), stream.length, stream.offset)) return;
    std::size_t out = 0;
    std::size_t in = 0;
    // Bytes behind the end of the stream are allowed, as the caller's inflater ignores them.
    libdeflate_result r = libdeflate_zlib_decompress_ex(decompressor, input.data(), stream.length, stream.output,
                                                        stream.capacity, &in, &out);
    if (r != LIBDEFLATE_SUCCESS) return;
    stream.stored = static_cast<DWORD>(out);
    stream.done = 1;
}

BOOL WINAPI InflateStreams(HFILE file, INFLATESTREAM *streams, LONG count) {
    if (count < 0 || (count > 0 && streams == nullptr)) return FALSE;
    for (LONG i = 0; i < count; ++i) streams[i].done = 0;
    const int fd = FileDescriptor(file);
    if (fd < 0) return FALSE;
    if (count == 0) return TRUE;
    std::atomic<LONG> next{0};
    auto work = [&] {
        libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
        if (decompressor == nullptr) return;
        std::vector<unsigned char> input;
        for (LONG i; (i = next.fetch_add(1)) < count;) InflateOne(fd, decompressor, input, streams[i]);
        libdeflate_free_decompressor(decompressor);
    };
    const unsigned workers = Workers(streams, count);
    std::vector<std::thread> threads;
    try {
        for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
    } catch (const std::exception &) {
        // Fewer threads than hoped: the ones started and this one share the streams.
    }
    work();
    for (std::thread &t : threads) t.join();
    return TRUE;
}

}  // namespace

void RegisterInflateModule() {
    RegisterBuiltinProc(INFLATEMODULE, INFLATEPROC, reinterpret_cast<FARPROC>(&InflateStreams));
}

}  // namespace vexa::platform
