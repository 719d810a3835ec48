// "INFLATE.DLL": many zlib streams of one file inflated at once. Each worker thread takes the
// next stream in file order, reads it with pread (the file's position stays where the caller
// left it), and inflates it in one call of libdeflate into the caller's room. A stream that is
// not whole, or that does not fit, is left to the caller, whose own inflater decides what such
// a stream gives; so whatever this module does, the caller ends with the same bytes. Streams
// can also be started ahead, before the caller's load (while a program opens its display):
// they are inflated the same way into memory of the module's own, which the load's call then
// hands to the caller's objects when the file is still the same.
#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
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
// How long ago a file must have been written for its streams to be inflated ahead.
constexpr time_t kSettledSeconds = 2;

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

// Inflates the stream into `output`; false when it is not whole or does not fit.
bool InflateInto(int fd, libdeflate_decompressor *decompressor, std::vector<unsigned char> &input, LONG offset,
                 DWORD length, void *output, DWORD capacity, DWORD *stored) {
    if (offset < 0 || output == nullptr || length == 0) return false;
    try {
        input.resize(length);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ReadAt(fd, input.data(), length, offset)) return false;
    std::size_t out = 0;
    std::size_t in = 0;
    // Bytes behind the end of the stream are allowed, as the caller's inflater ignores them.
    if (libdeflate_zlib_decompress_ex(decompressor, input.data(), length, output, capacity, &in, &out) !=
        LIBDEFLATE_SUCCESS)
        return false;
    *stored = static_cast<DWORD>(out);
    return true;
}

void InflateOne(int fd, libdeflate_decompressor *decompressor, std::vector<unsigned char> &input,
                INFLATESTREAM &stream) {
    stream.done = 0;
    stream.stored = 0;
    if (InflateInto(fd, decompressor, input, stream.offset, stream.length, stream.output, stream.capacity,
                    &stream.stored))
        stream.done = 1;
}

// Starts `work` on `workers` threads; the threads started (fewer when no more can be had).
std::vector<std::thread> StartWorkers(unsigned workers, const std::function<void()> &work) {
    std::vector<std::thread> threads;
    try {
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    } catch (const std::exception &) {
        // Fewer threads than hoped: the ones started share the streams.
    }
    return threads;
}

// A file as it was when streams were started ahead: a later call is on the same file only
// when none of these changed. File times move in coarse steps, so a file is inflated ahead
// only when it was last written a while before: any later write then shows in its times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool Of(int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0) return false;
        device = st.st_dev, inode = st.st_ino, size = st.st_size, modified = st.st_mtim, changed = st.st_ctim;
        return true;
    }
    bool operator==(const FileIdentity &o) const {
        auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) &&
               same(changed, o.changed);
    }
};

// A stream started ahead, inflated into memory of its own (zero-filled to its capacity).
struct AheadStream {
    INFLATESTREAM stream;
    void *bytes = nullptr;  // the stream's memory when it inflated whole; null otherwise
};

struct Ahead {
    FileIdentity identity;
    int fd = -1;
    std::vector<AheadStream> streams;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    void Finish() {
        for (std::thread &t : threads) t.join();
        threads.clear();
    }
    ~Ahead() {
        Finish();
        if (fd >= 0) ::close(fd);
        for (AheadStream &a : streams) std::free(a.bytes);
    }
};

// The one batch started ahead; the program's own thread starts and claims it.
std::unique_ptr<Ahead> ahead;

void WorkAhead(Ahead *batch) {
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return;
    std::vector<unsigned char> input;
    for (std::size_t i; (i = batch->next.fetch_add(1)) < batch->streams.size();) {
        AheadStream &a = batch->streams[i];
        void *bytes = std::calloc(a.stream.capacity, 1);
        DWORD stored = 0;
        if (bytes != nullptr && InflateInto(batch->fd, decompressor, input, a.stream.offset, a.stream.length, bytes,
                                            a.stream.capacity, &stored)) {
            a.bytes = bytes;
            a.stream.stored = stored;
        } else {
            std::free(bytes);
        }
    }
    libdeflate_free_decompressor(decompressor);
}

BOOL WINAPI InflateStreamsAhead(LPCSTR path, const INFLATESTREAM *streams, LONG count) {
    ahead.reset();
    if (path == nullptr || count < 0 || (count > 0 && streams == nullptr)) return FALSE;
    auto batch = std::make_unique<Ahead>();
    batch->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (batch->fd < 0 || !batch->identity.Of(batch->fd)) return FALSE;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (batch->identity.modified.tv_sec > now.tv_sec - kSettledSeconds) return FALSE;
    std::vector<INFLATESTREAM> listed;
    try {
        for (LONG i = 0; i < count; ++i)
            if (streams[i].capacity > 0) batch->streams.push_back({streams[i]}), listed.push_back(streams[i]);
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    if (batch->streams.empty()) return TRUE;
    Ahead *b = batch.get();
    batch->threads = StartWorkers(Workers(listed.data(), static_cast<LONG>(listed.size())), [b] { WorkAhead(b); });
    ahead = std::move(batch);
    return TRUE;
}

// Hands the caller what was inflated ahead for its streams when the file is the same; each
// stream so answered is marked in `answered`. What is not taken is freed.
void TakeAhead(int fd, INFLATESTREAM *streams, LONG count, std::vector<bool> *answered) {
    std::unique_ptr<Ahead> batch = std::move(ahead);
    FileIdentity identity;
    if (!batch || !identity.Of(fd) || !(identity == batch->identity)) return;
    batch->Finish();
    const std::size_t n = batch->streams.size();
    std::size_t from = 0;
    for (LONG i = 0; i < count; ++i) {
        INFLATESTREAM &s = streams[i];
        // Both lists are mostly in the same order: look on from the last match.
        std::size_t found = n;
        for (std::size_t step = 0; step < n && found == n; ++step) {
            const INFLATESTREAM &a = batch->streams[(from + step) % n].stream;
            if (a.offset == s.offset && a.length == s.length && a.capacity == s.capacity) found = (from + step) % n;
        }
        if (found == n) continue;
        from = found + 1;
        AheadStream &a = batch->streams[found];
        (*answered)[i] = true;
        s.done = 0;
        s.stored = 0;
        // A stream that did not inflate whole ahead would not now either: the caller decides.
        if (a.bytes == nullptr) continue;
        if (s.memory != 0 && AdoptGlobalMemory(s.memory, a.bytes, s.capacity)) {
            a.bytes = nullptr;
        } else if (s.output != nullptr) {
            std::memcpy(s.output, a.bytes, a.stream.stored);
        } else {
            continue;
        }
        s.stored = a.stream.stored;
        s.done = 1;
    }
}

BOOL WINAPI InflateStreams(HFILE file, INFLATESTREAM *streams, LONG count) {
    if (count < 0 || (count > 0 && streams == nullptr)) return FALSE;
    for (LONG i = 0; i < count; ++i) streams[i].done = 0;
    const int fd = FileDescriptor(file);
    if (fd < 0) {
        ahead.reset();
        return FALSE;
    }
    std::vector<bool> answered(static_cast<std::size_t>(count), false);
    TakeAhead(fd, streams, count, &answered);
    std::vector<LONG> left;
    for (LONG i = 0; i < count; ++i)
        if (!answered[i]) left.push_back(i);
    if (left.empty()) return TRUE;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
        if (decompressor == nullptr) return;
        std::vector<unsigned char> input;
        for (std::size_t i; (i = next.fetch_add(1)) < left.size();) InflateOne(fd, decompressor, input, streams[left[i]]);
        libdeflate_free_decompressor(decompressor);
    };
    // This thread works too: one worker fewer is started.
    const unsigned workers = std::min<std::size_t>(Workers(streams, count), left.size());
    std::vector<std::thread> threads = StartWorkers(workers - 1, work);
    work();
    for (std::thread &t : threads) t.join();
    return TRUE;
}

}  // namespace

void RegisterInflateModule() {
    RegisterBuiltinProc(INFLATEMODULE, INFLATEPROC, reinterpret_cast<FARPROC>(&InflateStreams));
    RegisterBuiltinProc(INFLATEMODULE, INFLATEAHEADPROC, reinterpret_cast<FARPROC>(&InflateStreamsAhead));
}

}  // namespace vexa::platform
