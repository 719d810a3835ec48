// zlib driven as the saver file needs it: inflate with Z_PARTIAL_FLUSH through an 8192-byte
// output buffer, deflate with Z_NO_FLUSH and then Z_FINISH.
#include "saverfile/compression.h"

#include "saverfile/limits.h"

namespace {

constexpr UINT kBufferSize = 8192;
// zlib checks only the major version; the record size is that of the zlib we link with.
constexpr const char *kZlibVersion = "1.1.4";

// Where inflated chunks go.
struct Output {
    HGLOBAL handle = 0;
    DWORD stored = 0;
    DWORD capacity = 0;  // fixed capacity (Ex variant); 0: the object grows
    bool fixed = false;
    DWORD limit = MAXBLOCKDATA;  // most a growing object may hold
    bool overlimit = false;      // the stream yielded more than the limit
};

void FreeOutput(Output *out) {
    if (out->handle != 0) GlobalFree(out->handle);
    out->handle = 0;
}

// Appends n bytes; false when memory or the limit runs out.
bool Append(Output *out, const BYTE *bytes, DWORD n) {
    if (out->fixed) {
        DWORD room = out->capacity - out->stored;
        DWORD take = n < room ? n : room;
        if (take == 0) return true;
        BYTE *p = (BYTE *)GlobalLock(out->handle);
        if (p == nullptr) return false;
        std::memcpy(p + out->stored, bytes, take);
        GlobalUnlock(out->handle);
        out->stored += take;
        return true;
    }
    if (n > out->limit - out->stored) {
        out->overlimit = true;
        return false;
    }
    DWORD total = out->stored + n;
    HGLOBAL grown = out->handle == 0 ? GlobalAlloc(GHND, total) : GlobalReAlloc(out->handle, total, GHND);
    if (grown == 0) return false;
    out->handle = grown;
    BYTE *p = (BYTE *)GlobalLock(out->handle);
    if (p == nullptr) return false;
    std::memcpy(p + out->stored, bytes, n);
    GlobalUnlock(out->handle);
    out->stored = total;
    return true;
}

// Input from the open file or from memory.
struct Input {
    HFILE file = HFILE_ERROR;
    const BYTE *memory = nullptr;
    BYTE buffer[kBufferSize];
};

// The common loop of the three inflaters.
HGLOBAL Inflate(Input *in, DWORD *count, Output *out) {
    DWORD length = *count;
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit_(&z, kZlibVersion, (int)sizeof(z_stream)) != Z_OK) {
        FreeOutput(out);
        return 0;
    }
    BYTE outbuf[kBufferSize];
    DWORD consumed = 0;  // bytes handed to zlib so far (file input)
    bool ok = true;
    // A fixed object is inflated straight into place, in steps of 8192 bytes; only what runs
    // past its capacity goes through the buffer (and is dropped).
    BYTE *direct = out->fixed && out->capacity > 0 ? (BYTE *)GlobalLock(out->handle) : nullptr;
    if (out->fixed && out->capacity > 0 && direct == nullptr) ok = false;
    while (ok && z.total_in != length) {
        if (in->memory != nullptr) {
            z.next_in = (Bytef *)(in->memory + z.total_in);
            z.avail_in = (uInt)(length - z.total_in);
        } else if (z.avail_in == 0 && consumed < length) {
            DWORD want = length - consumed < kBufferSize ? length - consumed : kBufferSize;
            UINT got = _lread(in->file, in->buffer, want);
            if (got != want) {
                ok = false;
                break;
            }
            consumed += want;
            z.next_in = in->buffer;
            z.avail_in = want;
        }
        bool inplace = direct != nullptr && out->stored < out->capacity;
        if (inplace) {
            DWORD room = out->capacity - out->stored;
            z.next_out = direct + out->stored;
            z.avail_out = room < kBufferSize ? room : kBufferSize;
        } else {
            z.next_out = outbuf;
            z.avail_out = kBufferSize;
        }
        DWORD offered = z.avail_out;
        int result = inflate(&z, Z_PARTIAL_FLUSH);
        DWORD produced = offered - z.avail_out;
        if (inplace) {
            out->stored += produced;
        } else if (produced > 0 && !Append(out, outbuf, produced)) {
            ok = false;
            break;
        }
        // A fixed object drops what does not fit, but a stream past the limit is a bomb.
        if (out->fixed && z.total_out > MAXBLOCKDATA) {
            ok = false;
            break;
        }
        if (result == Z_STREAM_END) break;
        if (result != Z_OK) {
            ok = false;
            break;
        }
    }
    if (direct != nullptr) GlobalUnlock(out->handle);
    if (inflateEnd(&z) != Z_OK) ok = false;
    if (!ok) {
        FreeOutput(out);
        return 0;
    }
    *count = out->stored;
    return out->handle;
}

}  // namespace

HGLOBAL UncompressDataFromFileEx(HFILE file, DWORD *count, DWORD value, DWORD capacity) {
    Output out;
    out.fixed = true;
    out.capacity = capacity;
    out.handle = GlobalAlloc(GHND, capacity);
    if (out.handle == 0) return 0;
    Input in;
    in.file = file;
    return Inflate(&in, count, &out);
}

HGLOBAL UncompressDataFromFile(HFILE file, DWORD *count, DWORD value) {
    return UncompressDataFromFileWithin(file, count, MAXBLOCKDATA, nullptr);
}

HGLOBAL UncompressData(const BYTE *data, DWORD *count, DWORD value) {
    return UncompressDataWithin(data, count, MAXBLOCKDATA, nullptr);
}

HGLOBAL UncompressDataFromFileWithin(HFILE file, DWORD *count, DWORD limit, int *overlimit) {
    Output out;
    out.limit = limit < MAXBLOCKDATA ? limit : MAXBLOCKDATA;
    Input in;
    in.file = file;
    HGLOBAL handle = Inflate(&in, count, &out);
    if (overlimit != nullptr) *overlimit = out.overlimit;
    return handle;
}

HGLOBAL UncompressDataWithin(const BYTE *data, DWORD *count, DWORD limit, int *overlimit) {
    if (overlimit != nullptr) *overlimit = 0;
    if (data == nullptr) return 0;
    Output out;
    out.limit = limit < MAXBLOCKDATA ? limit : MAXBLOCKDATA;
    Input in;
    in.memory = data;
    HGLOBAL handle = Inflate(&in, count, &out);
    if (overlimit != nullptr) *overlimit = out.overlimit;
    return handle;
}

BYTE *CompressData(HGLOBAL handle, DWORD *count, int level, DWORD value) {
    DWORD length = *count;
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (deflateInit_(&z, level, kZlibVersion, (int)sizeof(z_stream)) != Z_OK) return nullptr;
    const BYTE *input = (const BYTE *)GlobalLock(handle);
    if (input == nullptr) {
        deflateEnd(&z);
        return nullptr;
    }
    BYTE outbuf[kBufferSize];
    BYTE *result = nullptr;
    std::size_t stored = 0;
    bool ok = true;
    auto append = [&](DWORD n) {
        if (n == 0) return true;
        BYTE *grown = (BYTE *)std::realloc(result, stored + n);
        if (grown == nullptr) return false;
        result = grown;
        std::memcpy(result + stored, outbuf, n);
        stored += n;
        return true;
    };
    while (ok && z.total_in != length) {
        z.next_in = (Bytef *)(input + z.total_in);
        z.avail_in = (uInt)(length - z.total_in);
        z.next_out = outbuf;
        z.avail_out = kBufferSize;
        if (deflate(&z, Z_NO_FLUSH) != Z_OK)
            ok = false;
        else if (!append(kBufferSize - z.avail_out))
            ok = false;
    }
    while (ok) {
        z.next_in = (Bytef *)(input + z.total_in);
        z.avail_in = (uInt)(length - z.total_in);
        z.next_out = outbuf;
        z.avail_out = kBufferSize;
        int r = deflate(&z, Z_FINISH);
        if (!append(kBufferSize - z.avail_out))
            ok = false;
        else if (r == Z_STREAM_END)
            break;
        else if (r != Z_OK)
            ok = false;
    }
    if (deflateEnd(&z) != Z_OK) ok = false;
    GlobalUnlock(handle);
    if (!ok || stored > 0xFFFFFFFFu) {
        std::free(result);
        return nullptr;
    }
    *count = (DWORD)stored;
    return result;
}
