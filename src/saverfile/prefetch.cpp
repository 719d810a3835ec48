// Inflating the compressed pictures and animations of a file ahead of the walk, all at once,
// through the platform's inflate module. The walk stays what decides: it takes a result only
// for the stream it reaches, when that stream inflated whole into its recorded size, and
// inflates every other stream itself, so the blocks, the failures and their offsets are those
// of a load without the module.
#include "saverfile/limits.h"
#include "saverfile/loader_internal.h"

namespace {

// The flags and recorded size of a picture or animation record at `position`; 0 when short.
int ReadStreamRecord(LOADCONTEXT *context, DWORD tag, LONG position, DWORD *flags, DWORD *datasize) {
    if (tag == TAG_IMAG) {
        SCRIMAGE record;
        if (!LoadSeek(context, position) || !LoadRead(context, &record, sizeof(record))) return 0;
        *flags = record.flags;
        *datasize = record.datasize;
        return 1;
    }
    SCRANIM record;
    if (!LoadSeek(context, position) || !LoadRead(context, &record, sizeof(record))) return 0;
    *flags = record.flags;
    *datasize = record.datasize;
    return 1;
}

// The streams worth inflating ahead: from `position` on, as far as the walk would surely go
// and the load's total allows. The scan stops at anything the walk would stop at, and at data
// whose size is known only once it is inflated (a stream without a recorded size, the
// compressed pictures of a script), so what it takes never passes the total either.
void FindStreams(LOADCONTEXT *context, LONG position, std::vector<PREFETCHED> *found) {
    unsigned long long total = context->charged;
    for (;;) {
        SCRPREFIX prefix;
        if (position > context->filesize - (LONG)sizeof(prefix) || !LoadSeek(context, position) ||
            !LoadRead(context, &prefix, sizeof(prefix)))
            return;
        if (prefix.tag == TAG_ENDB || prefix.size == 0) return;
        if (prefix.size < sizeof(prefix) || prefix.size > (DWORD)(context->contentend - position)) return;
        DWORD recordsize = KindRecordSize(prefix.tag);
        if (recordsize != 0) {
            if (prefix.size < recordsize) return;
            DWORD d = prefix.size - recordsize;
            DWORD kept = d;
            if (prefix.tag == TAG_APPL) {
                // Compressed pictures of a script take what they inflate to, known only then.
                SCRAPPLET record;
                if (!LoadSeek(context, position) || !LoadRead(context, &record, sizeof(record))) return;
                if (record.flags & SCRFLAG_COMPRESSED) return;
            }
            if (prefix.tag == TAG_IMAG || prefix.tag == TAG_ANIM) {
                DWORD flags = 0, datasize = 0;
                if (!ReadStreamRecord(context, prefix.tag, position, &flags, &datasize)) return;
                if (!(flags & SCRFLAG_VALID)) return;
                if (flags & SCRFLAG_COMPRESSED) {
                    if (datasize == 0 || datasize > MAXBLOCKDATA) return;
                    kept = datasize;
                    if (total + kept > saverloadbudget) return;
                    if (d > 0) found->push_back({position + (LONG)recordsize, d, datasize, 0, 0, 0});
                }
            }
            total += kept;
            if (total > saverloadbudget) return;
        }
        position += (LONG)prefix.size;
    }
}

}  // namespace

void PrefetchStreams(LOADCONTEXT *context, LONG position) {
    std::vector<PREFETCHED> *found = context->prefetched;
    if (found == nullptr) return;
    HMODULE module = LoadLibraryA(INFLATEMODULE);
    if (module == 0) return;
    INFLATESTREAMSPROC inflate = (INFLATESTREAMSPROC)GetProcAddress(module, INFLATEPROC);
    if (inflate == nullptr) {
        FreeLibrary(module);
        return;
    }
    std::vector<INFLATESTREAM> streams;
    try {
        FindStreams(context, position, found);
        streams.reserve(found->size());
    } catch (const std::bad_alloc &) {
        // Too little memory to list them: the walk inflates them all itself.
        found->clear();
    }
    // The objects the walk would make for these streams, made now and locked while the
    // module fills them. A stream whose object cannot be had is left to the walk.
    for (size_t i = 0; i < found->size(); ++i) {
        PREFETCHED &p = (*found)[i];
        p.handle = GlobalAlloc(GHND, p.capacity);
        void *room = p.handle != 0 ? GlobalLock(p.handle) : nullptr;
        if (room == nullptr) {
            if (p.handle != 0) GlobalFree(p.handle);
            p.handle = 0;
            break;
        }
        streams.push_back({p.position, p.length, room, p.capacity, 0, 0, p.handle});
    }
    // Called also for no streams: the module lets go of what it inflated ahead.
    inflate(context->file, streams.data(), (LONG)streams.size());
    for (size_t k = 0; k < streams.size(); ++k) {
        PREFETCHED &p = (*found)[k];
        GlobalUnlock(p.handle);
        p.done = streams[k].done == 1 && streams[k].stored <= p.capacity;
        p.stored = streams[k].stored;
        // A stream left to the walk gives back its object at once: the walk makes its own.
        if (!p.done) {
            GlobalFree(p.handle);
            p.handle = 0;
        }
    }
    FreeLibrary(module);
}

void InflateScrFileAhead(LPCSTR path) {
    HMODULE module = LoadLibraryA(INFLATEMODULE);
    if (module == 0) return;
    INFLATESTREAMSAHEADPROC ahead = (INFLATESTREAMSAHEADPROC)GetProcAddress(module, INFLATEAHEADPROC);
    LOADCONTEXT context = {HFILE_ERROR, 0, 0, nullptr, 0, nullptr};
    BLOCK *block = (BLOCK *)std::malloc(sizeof(BLOCK));
    LONG header = 0;
    SCREND end;
    std::vector<PREFETCHED> found;
    if (ahead != nullptr && block != nullptr && ReadHeader(&context, block, nullptr, path, &header, &end)) {
        try {
            FindStreams(&context, header + (LONG)block->head.size, &found);
        } catch (const std::bad_alloc &) {
            found.clear();
        }
    }
    if (block != nullptr && block->hdata != 0) GlobalFree(block->hdata);
    std::free(block);
    if (context.file != HFILE_ERROR) _lclose(context.file);
    if (!found.empty()) {
        std::vector<INFLATESTREAM> streams;
        for (const PREFETCHED &p : found) streams.push_back({p.position, p.length, nullptr, p.capacity, 0, 0, 0});
        ahead(path, streams.data(), (LONG)streams.size());
    }
    FreeLibrary(module);
}

HGLOBAL TakePrefetched(LOADCONTEXT *context, LONG position, DWORD length, DWORD capacity, DWORD *count) {
    if (context->prefetched == nullptr) return 0;
    for (PREFETCHED &p : *context->prefetched) {
        if (p.position != position || p.length != length || p.capacity != capacity || p.handle == 0) continue;
        HGLOBAL handle = p.handle;
        p.handle = 0;
        *count = p.stored;
        return handle;
    }
    return 0;
}

void FreePrefetched(LOADCONTEXT *context) {
    if (context->prefetched == nullptr) return;
    for (PREFETCHED &p : *context->prefetched)
        if (p.handle != 0) GlobalFree(p.handle);
    context->prefetched->clear();
}
