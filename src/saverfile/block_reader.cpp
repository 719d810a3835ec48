// Reading the data behind a record: the header's preview picture and the data of each kind of
// content block. Every length is checked against the block and the limits before memory is
// asked for or bytes are read.
#include "image/dib.h"
#include "saverfile/applet_objects.h"
#include "saverfile/compression.h"
#include "saverfile/limits.h"
#include "saverfile/loader_internal.h"

namespace {

// A new zero-filled object of `capacity` bytes holding `n` bytes read from the file.
HGLOBAL ReadObject(LOADCONTEXT *context, DWORD n, DWORD capacity, LONG position) {
    // The charge is for the capacity, not for the bytes read, and comes before the allocation so
    // that an oversized request never reaches GlobalAlloc.
    if (!LoadCharge(context, capacity, position)) return 0;
    HGLOBAL handle = GlobalAlloc(GHND, capacity);
    if (handle == 0) {
        LoadFail(context, "data-memory", position);
        return 0;
    }
    // With nothing to read the lock is skipped: a movable object of zero bytes has no memory to
    // lock, and GlobalLock would return null for it.
    if (n > 0) {
        void *p = GlobalLock(handle);
        if (p == nullptr) {
            GlobalFree(handle);
            LoadFail(context, "data-memory", position);
            return 0;
        }
        int ok = LoadRead(context, p, n);
        GlobalUnlock(handle);
        if (!ok) {
            GlobalFree(handle);
            LoadFail(context, "data-short", position);
            return 0;
        }
    }
    return handle;
}

// Fails unless the object holds a whole picture.
int CheckPicture(LOADCONTEXT *context, HGLOBAL handle, LONG position) {
    // The handle stays the caller's on failure too, so each caller frees it when this returns 0.
    // The check is bounded by GlobalSize, the real size of the object, which may be a little more
    // than was asked for.
    const BYTE *p = (const BYTE *)GlobalLock(handle);
    if (p == nullptr) return LoadFail(context, "data-memory", position);
    DWORD ok = CheckPackedDib(p, (DWORD)GlobalSize(handle));
    GlobalUnlock(handle);
    if (ok == 0) return LoadFail(context, "picture-header", position);
    return 1;
}

int CheckAnimation(LOADCONTEXT *context, HGLOBAL handle, LONG position) {
    const BYTE *p = (const BYTE *)GlobalLock(handle);
    if (p == nullptr) return LoadFail(context, "data-memory", position);
    int ok = CheckAnimationData(p, (DWORD)GlobalSize(handle));
    GlobalUnlock(handle);
    if (!ok) return LoadFail(context, "animation-data", position);
    return 1;
}

// Picture and animation data: inflated when bit 15 is set, else read as stored.
HGLOBAL ReadMaybeCompressed(LOADCONTEXT *context, DWORD flags, DWORD datasize, DWORD d, LONG position) {
    if (!(flags & SCRFLAG_COMPRESSED)) {
        // Stored data takes its length from the block itself, d, and the record's datasize is
        // ignored. An empty picture or animation is refused here.
        if (d > MAXBLOCKDATA || d == 0) {
            LoadFail(context, "data-size", position);
            return 0;
        }
        return ReadObject(context, d, d, position);
    }
    if (datasize > MAXBLOCKDATA) {
        LoadFail(context, "data-size", position);
        return 0;
    }
    // On the way in, count is the number of compressed bytes; the inflating calls get its address
    // and, where the size was unknown, it comes back as the inflated size.
    DWORD count = d;
    // A datasize other than 0 gives the inflated size in advance, so it can be charged before any
    // work is done. Data already prefetched for this position is used first, and the file is
    // inflated only when there is none.
    if (datasize != 0) {
        if (!LoadCharge(context, datasize, position)) return 0;
        HGLOBAL handle = TakePrefetched(context, position, d, datasize, &count);
        if (handle == 0) handle = UncompressDataFromFileEx(context->file, &count, 1, datasize);
        if (handle == 0) LoadFail(context, "inflate", position);
        return handle;
    }
    // The size is known only once inflated: the object may grow as far as the load's total
    // allows.
    int overlimit = 0;
    HGLOBAL handle = UncompressDataFromFileWithin(context->file, &count, LoadBudgetLeft(context), &overlimit);
    if (handle == 0) {
        // The failure is put down to the load's total only if the limit was hit while less than
        // MAXBLOCKDATA was left; everything else counts as bad compressed data.
        LoadFail(context, overlimit && LoadBudgetLeft(context) < MAXBLOCKDATA ? "data-budget" : "inflate", position);
        return 0;
    }
    // Charged afterwards, since the size was not known earlier; the budget passed to the inflating
    // call has already bounded it.
    context->charged += count;
    return handle;
}

// Frees the data of every object added so far to one list of the work block.
void FreeObjects(HGLOBAL *list, LONG *count) {
    // The counts in the work block grow with each successful add, so this covers just the objects
    // read before the failure. Handle and count are then cleared, which makes a second call
    // harmless.
    for (LONG i = 0; i < *count; i++) {
        APPLETOBJECT object;
        HGLOBAL data = GetAppletObject(*list, i, &object);
        if (data != 0) GlobalFree(data);
    }
    if (*list != 0) GlobalFree(*list);
    *list = 0;
    *count = 0;
}

// One object of a script block; `remaining` is what is left of the block's data.
int ReadAppletObject(LOADCONTEXT *context, BLOCK *work, bool picture, DWORD *remaining) {
    LONG position = LoadTell(context);
    APPLETOBJECT object;
    // The size is tested before anything is subtracted, here and for the data below, because
    // remaining is unsigned and would wrap to a huge value.
    if (*remaining < sizeof(object) || !LoadRead(context, &object, sizeof(object)))
        return LoadFail(context, "object-short", position);
    *remaining -= sizeof(object);
    bool kindok = picture ? object.kind == KIND_PICT : (object.kind == KIND_WAVE || object.kind == KIND_MIDI);
    if (!kindok) return LoadFail(context, "object-kind", position);
    if (object.datasize > *remaining || object.datasize > MAXBLOCKDATA)
        return LoadFail(context, "object-size", position);
    LONG dataposition = position + (LONG)sizeof(object);
    HGLOBAL data = 0;
    // The block's compression flag applies to its pictures only; sounds are read as stored.
    if (picture && (work->appl.flags & SCRFLAG_COMPRESSED)) {
        BYTE *scratch = (BYTE *)std::malloc(object.datasize);
        if (scratch == nullptr) return LoadFail(context, "data-memory", dataposition);
        if (!LoadRead(context, scratch, object.datasize)) {
            std::free(scratch);
            return LoadFail(context, "data-short", dataposition);
        }
        DWORD count = object.datasize;
        int overlimit = 0;
        data = UncompressDataWithin(scratch, &count, LoadBudgetLeft(context), &overlimit);
        std::free(scratch);
        if (data == 0)
            return LoadFail(context, overlimit && LoadBudgetLeft(context) < MAXBLOCKDATA ? "data-budget" : "inflate",
                            dataposition);
        // Two sizes part ways here: remaining falls by the stored bytes, while datasize becomes
        // the inflated size. A picture stored in 500 bytes that inflates to 4000 takes 500 from
        // remaining and leaves datasize at 4000.
        context->charged += count;
        *remaining -= object.datasize;
        object.datasize = count;
    } else {
        data = ReadObject(context, object.datasize, object.datasize, dataposition);
        if (data == 0) return 0;
        *remaining -= object.datasize;
    }
    if (picture && !CheckPicture(context, data, dataposition)) {
        GlobalFree(data);
        return 0;
    }
    // Replaces whatever handle value the file's record carried. Until the add succeeds the data
    // belongs to this function, which frees it on failure; after that it belongs to the list.
    object.hdata = data;
    int added = picture ? AddAppletObject(&work->hpictures, &work->picturecount, &object)
                        : AddAppletObject(&work->hsounds, &work->soundcount, &object);
    if (!added) {
        GlobalFree(data);
        return LoadFail(context, "data-memory", position);
    }
    return 1;
}

// Reads the pictures, then the sounds, then whatever is left as the block's own data. The record's
// counts say how many objects to expect, while the work block's counts, which must start at 0, say
// how many have been added.
int ReadAppletData(LOADCONTEXT *context, BLOCK *work, LONG position, DWORD d) {
    const SCRAPPLET &record = work->appl;
    if (record.picturecount < 0 || record.picturecount > MAXAPPLETOBJECTS || record.soundcount < 0 ||
        record.soundcount > MAXAPPLETOBJECTS)
        return LoadFail(context, "object-count", position);
    DWORD remaining = d;
    int ok = 1;
    for (LONG i = 0; ok && i < record.picturecount; i++) ok = ReadAppletObject(context, work, true, &remaining);
    for (LONG i = 0; ok && i < record.soundcount; i++) ok = ReadAppletObject(context, work, false, &remaining);
    if (ok && remaining > MAXBLOCKDATA) ok = LoadFail(context, "data-size", LoadTell(context));
    if (ok) {
        // The extra byte stays zero and ends the data, so even an empty remainder gives a real
        // object of one byte. The limit test above keeps the addition from overflowing.
        work->hdata = ReadObject(context, remaining, remaining + 1, LoadTell(context));
        ok = work->hdata != 0;
    }
    if (!ok) {
        FreeObjects(&work->hpictures, &work->picturecount);
        FreeObjects(&work->hsounds, &work->soundcount);
    }
    return ok;
}

}  // namespace

// Returns a new DIB that the caller owns, or 0 after a failure. The file must stand at the
// picture's header, and room is the number of bytes the picture may take up.
HGLOBAL ReadPreviewPicture(LOADCONTEXT *context, LONG position, DWORD room) {
    BITMAPINFOHEADER header;
    if (room < sizeof(header) || !LoadRead(context, &header, sizeof(header))) {
        LoadFail(context, "preview-short", position);
        return 0;
    }
    DWORD length = DibLength(header.biWidth, header.biHeight, header.biBitCount);
    if (length == 0) {
        LoadFail(context, "preview-header", position);
        return 0;
    }
    // The whole length is held against room once, before the colour table and the rows are read.
    if (length > room) {
        LoadFail(context, "preview-short", position);
        return 0;
    }
    if (!LoadCharge(context, length, position)) return 0;
    // The colour table as red, green, blue triples, then an empty DIB with that table; the
    // pixel rows follow in the file exactly as they are stored.
    DWORD colours = header.biBitCount <= 8 ? (1u << header.biBitCount) : 0;
    BYTE palette[SYSPALETTEBYTES] = {0};
    BYTE entry[4];
    for (DWORD i = 0; i < colours; i++) {
        if (!LoadRead(context, entry, sizeof(entry))) {
            LoadFail(context, "preview-short", position);
            return 0;
        }
        // The file keeps each colour as blue, green, red and a spare byte, so the order is turned
        // round for the palette.
        palette[i * 3] = entry[2];
        palette[i * 3 + 1] = entry[1];
        palette[i * 3 + 2] = entry[0];
    }
    HGLOBAL dib = CreateDib(header.biWidth, header.biHeight, palette, header.biBitCount);
    BYTE *p = dib != 0 ? (BYTE *)GlobalLock(dib) : nullptr;
    // Covers both a failed creation and a failed lock; only in the second case is there a DIB to
    // free.
    if (p == nullptr) {
        if (dib != 0) GlobalFree(dib);
        LoadFail(context, "preview-memory", position);
        return 0;
    }
    // Rows are padded to four bytes: at 8 bits and a width of 10, (80 + 31) / 32 * 4 gives 12. The
    // pixels start after the 40-byte header and the table, at 40 + 256 * 4 = 1064 for that depth.
    DWORD stride = ((DWORD)header.biBitCount * (DWORD)header.biWidth + 31) / 32 * 4;
    BYTE *pixels = p + sizeof(BITMAPINFOHEADER) + colours * 4;
    int ok = 1;
    for (LONG row = 0; ok && row < header.biHeight; row++) ok = LoadRead(context, pixels + row * stride, stride);
    GlobalUnlock(dib);
    if (!ok) {
        GlobalFree(dib);
        LoadFail(context, "preview-short", position);
        return 0;
    }
    return dib;
}

// The caller must have made sure that size is at least recordsize, or d would wrap. The file must
// stand just past the record, and work->type selects how the rest is read.
int ReadBlockData(LOADCONTEXT *context, BLOCK *work, LONG position, DWORD size) {
    DWORD d = size - work->recordsize;
    LONG dataposition = position + (LONG)work->recordsize;
    switch (work->type) {
        case TAG_IMAG:
            work->hdata = ReadMaybeCompressed(context, work->imag.flags, work->imag.datasize, d, dataposition);
            if (work->hdata == 0) return 0;
            // A break leads to the shared cleanup below the switch, while reads that gave no
            // object return at once.
            if (!CheckPicture(context, work->hdata, dataposition)) break;
            return 1;
        case TAG_ANIM:
            work->hdata = ReadMaybeCompressed(context, work->anim.flags, work->anim.datasize, d, dataposition);
            if (work->hdata == 0) return 0;
            if (!CheckAnimation(context, work->hdata, dataposition)) break;
            return 1;
        case TAG_TEXT:
            if (d > MAXBLOCKDATA) return LoadFail(context, "data-size", dataposition);
            // The 16 bytes beyond the text stay zero, so the text is always terminated.
            work->hdata = ReadObject(context, d, d + 16, dataposition);
            return work->hdata != 0;
        case TAG_SOND:
            if (d > MAXBLOCKDATA) return LoadFail(context, "data-size", dataposition);
            work->hdata = ReadObject(context, d, d, dataposition);
            return work->hdata != 0;
        case TAG_APPL:
            return ReadAppletData(context, work, dataposition, d);
        default:
            return LoadFail(context, "block-tag", position);
    }
    GlobalFree(work->hdata);
    // Cleared so that a later DestroyBlock on this work block does not free the same handle again.
    work->hdata = 0;
    return 0;
}
