// The loader: trailer, header, the walk over the content blocks, the integrity check.
#include "saverfile/loader.h"

#include "saverfile/applet_objects.h"
#include "saverfile/checksum.h"
#include "saverfile/limits.h"
#include "saverfile/loader_internal.h"
#include "saverfile/trailer.h"

// Keeping the first reason lets a specific check deep in a load win over a broader one reported by
// its caller. The pointer is stored and the text is not copied, so `reason` must be static text.
// Without an error record only the 0 is returned.
int LoadFail(LOADCONTEXT *context, const char *reason, LONG offset) {
    if (context->error != nullptr && context->error->reason == nullptr) {
        context->error->reason = reason;
        context->error->offset = offset;
    }
    return 0;
}

int LoadSeek(LOADCONTEXT *context, LONG position) { return _llseek(context->file, position, FILE_BEGIN) == position; }

int LoadRead(LOADCONTEXT *context, void *buffer, DWORD n) {
    // _lread moves at most UINT bytes a call; read large requests in pieces.
    BYTE *p = (BYTE *)buffer;
    while (n > 0) {
        UINT want = n > 0x40000000u ? 0x40000000u : n;
        if (_lread(context->file, p, want) != want) return 0;
        p += want;
        n -= want;
    }
    return 1;
}

LONG LoadTell(LOADCONTEXT *context) { return _llseek(context->file, 0, FILE_CURRENT); }

unsigned long long saverloadbudget = MAXLOADDATA;

int LoadCharge(LOADCONTEXT *context, unsigned long long bytes, LONG position) {
    // Comparing against the remainder avoids a sum that could overflow, and the first test keeps
    // that subtraction from wrapping when the budget has been set below what is already charged.
    // With a budget of 100 and 60 charged, a request for 50 fails against 40 and the charge stays
    // at 60.
    if (context->charged > saverloadbudget || bytes > saverloadbudget - context->charged)
        return LoadFail(context, "data-budget", position);
    context->charged += bytes;
    return 1;
}

DWORD LoadBudgetLeft(const LOADCONTEXT *context) {
    unsigned long long left = context->charged < saverloadbudget ? saverloadbudget - context->charged : 0;
    // The budget is 64 bits wide, so a larger remainder is cut to the greatest DWORD instead of
    // losing its high bits.
    return left < 0xFFFFFFFFull ? (DWORD)left : 0xFFFFFFFFu;
}

DWORD KindRecordSize(DWORD tag) {
    switch (tag) {
        case TAG_IMAG:
            return SCRIMAGESIZE;
        case TAG_TEXT:
            return SCRTEXTSIZE;
        case TAG_APPL:
            return SCRAPPLETSIZE;
        case TAG_SOND:
            return SCRSOUNDSIZE;
        case TAG_ANIM:
            return SCRANIMSIZE;
        default:
            return 0;
    }
}

// Steps 1 to 6 of a load: open, trailer, header record, preview. Leaves the file open in
// context->file (also on failure, when it was opened) and the header position in *header.
int ReadHeader(LOADCONTEXT *context, BLOCK *block, BLOCKSET *set, LPCSTR path, LONG *header, SCREND *end) {
    context->file = _lopen(path, OF_READ);
    if (context->file == HFILE_ERROR) return LoadFail(context, "open", 0);
    context->filesize = _llseek(context->file, 0, FILE_END);
    if (context->filesize < SCRENDSIZE) return LoadFail(context, "trailer-short", 0);
    context->contentend = context->filesize - SCRENDSIZE;
    if (!LoadSeek(context, context->contentend) || !LoadRead(context, end, SCRENDSIZE))
        return LoadFail(context, "trailer-short", context->contentend);
    if (end->tag != TAG_ENDB) return LoadFail(context, "trailer-tag", context->contentend);

    DWORD crc = end->headercrc ^ HEADERCRCMASK;
    // The distance counts back from the end of the file: in a file of 1000 bytes a distance of 300
    // puts the header at 700. The tests below run in this order so that no unsigned subtraction
    // wraps: the distance fits the file, the header starts no later than the end record, and a
    // whole header record fits between them.
    DWORD distance = end->headerdistance ^ HEADERDISTANCEMASK;
    // The header lies before the end record and is not cut by it.
    if (distance > (DWORD)context->filesize || (DWORD)context->filesize - distance > (DWORD)context->contentend ||
        (DWORD)context->contentend - ((DWORD)context->filesize - distance) < SCRHEADERSIZE)
        return LoadFail(context, "header-distance", context->contentend + 12);
    LONG h = context->filesize - (LONG)distance;
    *header = h;

    // Clears the block and sets its type and recordsize. The read that follows replaces the whole
    // header record, so the screen size, time and owner filled in for this machine give way to the
    // file's.
    CreateBlock(0, set, block, TAG_HEAD, 0, 0);
    if (!LoadSeek(context, h) || !LoadRead(context, &block->head, SCRHEADERSIZE))
        return LoadFail(context, "header-short", h);
    if (block->head.tag != TAG_HEAD) return LoadFail(context, "header-tag", h);
    // The checksum covers the record exactly as read, so nothing may alter block->head before
    // this. Its size and preview fields are used only after it matches.
    if (vexa::crc32(0, (const BYTE *)&block->head, SCRHEADERSIZE) != crc) return LoadFail(context, "header-crc", h);
    // The size spans the record and any preview after it, and the first content block starts where
    // it ends. The upper bound therefore keeps the walk's starting position at or before the end
    // record.
    if (block->head.size < SCRHEADERSIZE || block->head.size > (DWORD)(context->contentend - h))
        return LoadFail(context, "header-size", h + 4);
    if (block->head.preview == 1) {
        if (!(block->head.flags & SCRHEADER_PREVIEW)) return LoadFail(context, "preview-flags", h + 8);
        block->hdata = ReadPreviewPicture(context, h + SCRHEADERSIZE, block->head.size - SCRHEADERSIZE);
        if (block->hdata == 0) return 0;
    }
    return 1;
}

namespace {

// The runtime part: every byte before the header must give the recorded check value.
int CheckProgram(LOADCONTEXT *context, LONG header, DWORD expected) {
    if (!LoadSeek(context, 0)) return LoadFail(context, "program-check", 0);
    std::vector<BYTE> buffer(65536);
    // The checksum is carried from piece to piece: a header at 150000 is read as 65536, 65536 and
    // 18928 bytes.
    DWORD crc = 0;
    LONG left = header;
    while (left > 0) {
        DWORD n = left < (LONG)buffer.size() ? (DWORD)left : (DWORD)buffer.size();
        if (!LoadRead(context, buffer.data(), n)) return LoadFail(context, "program-check", header - left);
        crc = vexa::crc32(crc, buffer.data(), n);
        left -= (LONG)n;
    }
    if ((crc ^ PROGRAMCHECKMASK) != expected) return LoadFail(context, "program-check", 0);
    return 1;
}

// Picks the record by block->type, so CreateBlock must have run first. The five tags here are
// those KindRecordSize gives a size for; a new kind needs a case in both and in CreateBlock, or
// the walk would read into a null pointer.
void *RecordOf(BLOCK *block) {
    switch (block->type) {
        case TAG_IMAG:
            return &block->imag;
        case TAG_TEXT:
            return &block->text;
        case TAG_APPL:
            return &block->appl;
        case TAG_SOND:
            return &block->sond;
        case TAG_ANIM:
            return &block->anim;
        default:
            return nullptr;
    }
}

// Step 8: every block from `position` until the end record or a block of size 0.
int WalkBlocks(LOADCONTEXT *context, HWND list, BLOCKSET *set, LONG position) {
    WORD serial = 0;
    // One work block serves the whole walk. After a successful append its data is not freed here;
    // the next CreateBlock merely clears the handle.
    BLOCK *work = (BLOCK *)std::malloc(sizeof(BLOCK));
    if (work == nullptr) return LoadFail(context, "data-memory", position);
    std::vector<PREFETCHED> prefetched;
    // The context points at a local vector, so it must be reset before returning. Failures inside
    // the loop leave by `break`, not `return`, to reach that cleanup.
    context->prefetched = &prefetched;
    PrefetchStreams(context, position);
    int ok = 1;
    for (;;) {
        SCRPREFIX prefix;
        // Measured against the file's end and not contentend, because the walk normally stops by
        // reading the prefix of the end record itself.
        if (position > context->filesize - (LONG)sizeof(prefix) || !LoadSeek(context, position) ||
            !LoadRead(context, &prefix, sizeof(prefix))) {
            ok = LoadFail(context, "block-short", position);
            break;
        }
        // A block of size 0 has to stop the walk, since the position would never advance past it.
        if (prefix.tag == TAG_ENDB || prefix.size == 0) break;
        // A block covers at least its prefix and ends before the end record.
        if (prefix.size < sizeof(prefix) || prefix.size > (DWORD)(context->contentend - position)) {
            ok = LoadFail(context, "block-size", position + 4);
            break;
        }
        DWORD recordsize = KindRecordSize(prefix.tag);
        if (recordsize != 0) {
            if (prefix.size < recordsize) {
                ok = LoadFail(context, "block-short", position);
                break;
            }
            CreateBlock(list, set, work, prefix.tag, 0, 0);
            work->serial = serial++;
            // Seeks back because the record includes the prefix just read.
            if (!LoadSeek(context, position) || !LoadRead(context, RecordOf(work), recordsize)) {
                ok = LoadFail(context, "block-short", position);
                break;
            }
            DWORD flags;
            // The flags follow the tag and size at byte 8 in each kind of record, so one copy
            // serves them all.
            std::memcpy(&flags, (BYTE *)RecordOf(work) + 8, sizeof(flags));
            if (!(flags & SCRFLAG_VALID)) {
                ok = LoadFail(context, "block-flags", position + 8);
                break;
            }
            if (!ReadBlockData(context, work, position, prefix.size)) {
                ok = 0;
                break;
            }
            if (!AppendBlock(list, set, work)) {
                // The block was not taken into the list, so its data is still this function's to
                // release.
                DestroyBlock(work);
                ok = LoadFail(context, "append", position);
                break;
            }
        }
        // The next position comes from the recorded size and not from where reading stopped.
        // Blocks of unknown tags are skipped the same way.
        position += (LONG)prefix.size;
    }
    FreePrefetched(context);
    context->prefetched = nullptr;
    std::free(work);
    return ok;
}

// SetCursor with a null handle removes the cursor from the screen, so a program without cursor
// resource 100 shows none.
void HideCursor() { SetCursor(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100))); }

// Seconds since the Unix epoch of the platform's calendar time (UTC).
DWORD CurrentTime() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    // Days from the civil date (proleptic Gregorian calendar).
    int y = t.wYear - (t.wMonth <= 2 ? 1 : 0);
    int era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    unsigned m = t.wMonth;
    // March becomes month 0 and February month 11. The -3 turns unsigned and wraps, which still
    // gives the right sum for months from 3 up.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = (long long)era * 146097 + (long long)doe - 719468;
    return (DWORD)(days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond);
}

}  // namespace

// Appends the header block first, then the content blocks, and checks the program part last. A
// result of 0 can therefore leave blocks already in the list.
int LoadScrFileEx(HWND list, BLOCKSET *set, LPCSTR path, LOADERROR *error) {
    if (error != nullptr) std::memset(error, 0, sizeof(*error));
    LOADCONTEXT context = {HFILE_ERROR, 0, 0, error, 0, nullptr};
    BLOCK *work = (BLOCK *)std::malloc(sizeof(BLOCK));
    LONG header = 0;
    SCREND end;
    int ok =
        work != nullptr ? ReadHeader(&context, work, set, path, &header, &end) : LoadFail(&context, "data-memory", 0);
    if (ok && !AppendBlock(list, set, work)) {
        DestroyBlock(work);
        ok = LoadFail(&context, "append", header);
    } else if (!ok && work != nullptr && work->hdata != 0) {
        DestroyBlock(work);
    }
    // Takes the size from the work block after the append, so AppendBlock must leave its header
    // record intact.
    if (ok) ok = WalkBlocks(&context, list, set, header + (LONG)work->head.size);
    if (ok) ok = CheckProgram(&context, header, end.programcheck);
    if (ok) {
        // The path is recorded only after a complete load, cut to fit with its terminating zero.
        std::size_t n = std::strlen(path);
        if (n >= sizeof(set->path)) n = sizeof(set->path) - 1;
        std::memcpy(set->path, path, n);
        set->path[n] = 0;
    }
    std::free(work);
    if (context.file != HFILE_ERROR) _lclose(context.file);
    HideCursor();
    return ok;
}

int LoadScrFile(HWND list, BLOCKSET *set, LPCSTR path) { return LoadScrFileEx(list, set, path, nullptr); }

// Stops after the header and preview: no content block is walked, the program part is not checked
// and set->path stays as it was. On success a preview's handle is left in block->hdata for the
// caller. A failure before the header is located leaves the block unwritten.
int LoadHeaderBlockEx(HWND window, BLOCK *block, LPCSTR path, BLOCKSET *set, LOADERROR *error) {
    if (error != nullptr) std::memset(error, 0, sizeof(*error));
    LOADCONTEXT context = {HFILE_ERROR, 0, 0, error, 0, nullptr};
    LONG header = 0;
    SCREND end;
    int ok = ReadHeader(&context, block, set, path, &header, &end);
    if (context.file != HFILE_ERROR) _lclose(context.file);
    return ok;
}

int LoadHeaderBlock(HWND window, BLOCK *block, LPCSTR path, BLOCKSET *set) {
    return LoadHeaderBlockEx(window, block, path, set, nullptr);
}

// Clears the block without freeing a handle it held, so release that first. Only pictures, sounds
// and animations keep `data`; for other tags it stays with the caller. The type is set last, so an
// unknown tag returns 0 with type 0.
int CreateBlock(HWND window, BLOCKSET *set, BLOCK *block, DWORD tag, HGLOBAL data, DWORD value) {
    std::memset(block, 0, sizeof(BLOCK));
    block->set = set;
    switch (tag) {
        case TAG_HEAD:
            block->head.tag = tag;
            block->recordsize = block->head.size = SCRHEADERSIZE;
            block->head.screenwide = GetSystemMetrics(SM_CXSCREEN);
            block->head.screendeep = GetSystemMetrics(SM_CYSCREEN);
            block->head.created = CurrentTime();
            block->head.version = SCRHEADER_VERSION;
            GetMachineName(block->head.owner, block->head.organisation);
            break;
        case TAG_IMAG:
            block->imag.tag = tag;
            block->recordsize = block->imag.size = SCRIMAGESIZE;
            block->hdata = data;
            break;
        case TAG_TEXT:
            block->text.tag = tag;
            block->recordsize = block->text.size = SCRTEXTSIZE;
            break;
        case TAG_APPL:
            block->appl.tag = tag;
            block->recordsize = block->appl.size = SCRAPPLETSIZE;
            break;
        case TAG_SOND:
            block->sond.tag = tag;
            block->recordsize = block->sond.size = SCRSOUNDSIZE;
            block->hdata = data;
            block->sond.datasize = data != 0 ? (DWORD)GlobalSize(data) : 0;
            break;
        case TAG_ANIM:
            block->anim.tag = tag;
            block->recordsize = block->anim.size = SCRANIMSIZE;
            block->hdata = data;
            break;
        case TAG_ENDB:
            block->endb.tag = tag;
            block->recordsize = block->endb.size = SCRENDSIZE;
            break;
        default:
            return 0;
    }
    block->type = tag;
    return 1;
}

int GetHeaderBlock(HWND list, BLOCKSET *set, BLOCK *dest) {
    if (list == 0) return 0;
    // LB_GETCOUNT answers a failure with -1, which skips the loop and reports no header.
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    BLOCK *copy = (BLOCK *)std::malloc(sizeof(BLOCK));
    if (copy == nullptr) return 0;
    int found = 0;
    for (LRESULT i = 0; i < count && !found; i++) {
        if (GetBlock(list, (int)i, copy) && copy->type == TAG_HEAD) {
            // `dest` is written only when a header is found. The copy is shallow: its hdata is the
            // same handle GetBlock delivered, not a second picture.
            std::memcpy(dest, copy, sizeof(BLOCK));
            found = 1;
        }
    }
    std::free(copy);
    return found;
}
