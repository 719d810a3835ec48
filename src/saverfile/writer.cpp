// The writing side of the saver file format.
#include "saverfile/writer.h"

#include "saverfile/checksum.h"
#include "saverfile/compression.h"
#include "saverfile/trailer.h"

namespace {

// Appending may move the vector's storage, so callers keep offsets into `out` and not pointers.
// With `n` 0 nothing is read, so `bytes` may then be null.
void Put(SAVERBYTES &out, const void *bytes, std::size_t n) {
    if (n == 0) return;
    const BYTE *p = (const BYTE *)bytes;
    out.insert(out.end(), p, p + n);
}

// CRC-32 of a range of any length.
DWORD Checksum(const BYTE *p, std::size_t n) {
    // The running value is carried from step to step, which gives the same CRC as one pass: 2.5
    // GiB goes in as 1, 1 and 0.5 GiB. An empty range gives 0.
    DWORD crc = 0;
    while (n > 0) {
        UINT step = n > 0x40000000u ? 0x40000000u : (UINT)n;
        crc = vexa::crc32(crc, p, step);
        p += step;
        n -= step;
    }
    return crc;
}

}  // namespace

std::size_t BeginSaverFile(SAVERBYTES &out, const SCRHEADER &header, const BYTE *preview, std::size_t previewsize) {
    // A copy is completed, so the caller's header keeps its own tag, size and flags. A preview of
    // 1000 bytes gives size 2148 + 1000 = 3148.
    SCRHEADER head = header;
    head.tag = TAG_HEAD;
    head.size = (DWORD)(SCRHEADERSIZE + (preview != nullptr ? previewsize : 0));
    if (preview != nullptr) {
        head.flags |= SCRHEADER_PREVIEW;
        head.preview = 1;
    } else {
        head.flags &= ~(DWORD)SCRHEADER_PREVIEW;
        head.preview = 0;
    }
    std::size_t position = out.size();
    Put(out, &head, sizeof(head));
    if (preview != nullptr) Put(out, preview, previewsize);
    return position;
}

void AppendSaverBlock(SAVERBYTES &out, const void *record, DWORD recordsize, const BYTE *data, std::size_t datasize) {
    std::size_t position = out.size();
    Put(out, record, recordsize);
    DWORD size = (DWORD)(recordsize + datasize);
    // The size goes into the appended copy, at offset 4 behind the tag; the caller's record stays
    // as it was. An 84-byte record with 1000 bytes of data gets 1084.
    std::memcpy(out.data() + position + 4, &size, sizeof(size));
    Put(out, data, datasize);
}

void AppendAppletObjectData(SAVERBYTES &data, DWORD kind, LONG number, const BYTE *bytes, std::size_t n) {
    APPLETOBJECT object;
    std::memset(&object, 0, sizeof(object));
    object.kind = kind;
    object.datasize = (DWORD)n;
    object.number = number;
    Put(data, &object, sizeof(object));
    Put(data, bytes, n);
}

void EndSaverFile(SAVERBYTES &out, std::size_t headerposition) {
    SCREND end;
    std::memset(&end, 0, sizeof(end));
    end.tag = TAG_ENDB;
    end.size = SCRENDSIZE;
    // The end record is not appended yet, so its 52 bytes are added: header at 1000 and 5000 bytes
    // so far give 4052.
    std::size_t distance = out.size() + SCRENDSIZE - headerposition;
    end.headerdistance = (DWORD)distance ^ HEADERDISTANCEMASK;
    // Covers the fixed header record without its preview. Header bytes must not change after this.
    end.headercrc = vexa::crc32(0, out.data() + headerposition, SCRHEADERSIZE) ^ HEADERCRCMASK;
    end.programcheck = Checksum(out.data(), headerposition) ^ PROGRAMCHECKMASK;
    Put(out, &end, sizeof(end));
}

bool DeflateBytes(const BYTE *bytes, std::size_t n, int level, SAVERBYTES *stream) {
    if (n > 0xFFFFFFFFu) return false;
    // A movable object of zero bytes cannot be locked, so empty input gets one byte; `count` still
    // says 0.
    HGLOBAL handle = GlobalAlloc(GHND, n > 0 ? n : 1);
    if (handle == 0) return false;
    BYTE *p = (BYTE *)GlobalLock(handle);
    if (p == nullptr) {
        GlobalFree(handle);
        return false;
    }
    if (n > 0) std::memcpy(p, bytes, n);
    GlobalUnlock(handle);
    // Goes in as the input's length and comes back as the stream's.
    DWORD count = (DWORD)n;
    BYTE *compressed = CompressData(handle, &count, level, 0);
    GlobalFree(handle);
    if (compressed == nullptr) return false;
    stream->assign(compressed, compressed + count);
    std::free(compressed);
    return true;
}
