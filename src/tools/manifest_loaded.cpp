// Loading a saver file for the tools.
#include "tools/manifest_loaded.h"

#include <cstring>
#include <fstream>

#include "platform/runtime.h"
#include "saverfile/applet_objects.h"
#include "saverfile/loader.h"
#include "saverfile/trailer.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// Copies a memory block out of its handle, so the bytes outlive FreeBlocks and the platform. A
// null handle, an empty block and a failed lock all give an empty result.
Bytes Contents(HGLOBAL h) {
    Bytes out(h != 0 ? GlobalSize(h) : 0);
    if (!out.empty()) {
        void *p = GlobalLock(h);
        if (p == nullptr) return {};
        std::memcpy(out.data(), p, out.size());
        GlobalUnlock(h);
    }
    return out;
}

// Keeps one entry for each index, even when its data comes out empty, so positions in the result
// match those in the script's list.
std::vector<LoadedObject> Objects(HGLOBAL list, LONG count) {
    std::vector<LoadedObject> out;
    for (LONG i = 0; i < count; i++) {
        LoadedObject o;
        HGLOBAL data = GetAppletObject(list, i, &o.record);
        o.data = Contents(data);
        out.push_back(std::move(o));
    }
    return out;
}

// The header's tag is left out on purpose: LoadSaver pairs the offsets found by the walk with the
// blocks that are not headers.
bool IsContentTag(std::uint32_t tag) {
    return tag == TAG_IMAG || tag == TAG_TEXT || tag == TAG_APPL || tag == TAG_SOND || tag == TAG_ANIM;
}

// Offsets and sizes of the content blocks, by the same walk the loader makes.
void WalkOffsets(const std::string &path, LoadedSaver *saver, std::vector<std::pair<long, std::uint32_t>> *out) {
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < SCRENDSIZE) return;
    SCREND end;
    std::memcpy(&end, file.data() + file.size() - SCRENDSIZE, SCRENDSIZE);
    // The end record holds the masked distance from the end of the file back to the header. In a
    // file of 10000 bytes a distance of 1200 puts the header at 8800.
    std::uint64_t distance = end.headerdistance ^ HEADERDISTANCEMASK;
    // The first test keeps the subtraction from wrapping, the second makes sure that a whole
    // header record fits. On failure the header offset stays -1 and no blocks are listed.
    if (distance > file.size() || file.size() - distance + SCRHEADERSIZE > file.size()) return;
    std::uint64_t h = file.size() - distance;
    saver->headeroffset = (long)h;
    std::uint32_t headsize;
    std::memcpy(&headsize, file.data() + h + 4, 4);
    for (std::uint64_t p = h + headsize; p + 8 <= file.size();) {
        std::uint32_t tag, size;
        std::memcpy(&tag, file.data() + p, 4);
        std::memcpy(&size, file.data() + p + 4, 4);
        // A block of size zero would leave `p` where it is and the loop would not end.
        if (tag == TAG_ENDB || size == 0) break;
        if (IsContentTag(tag)) out->push_back({(long)p, size});
        p += size;
    }
}

}  // namespace

// Runs the real loader on a hidden window and list box, then copies out what it left there. A file
// the loader rejects still returns true, with `ok` false and the reason in *saver, so callers have
// to look at both.
bool LoadSaver(const std::string &path, LoadedSaver *saver, std::string *error) {
    // A folder, a device or a FIFO is refused before anything reads it.
    if (std::string why; !AbsentOrRegularFile(path, &why, true)) {
        *error = "cannot read " + path + ": " + why;
        return false;
    }
    if (!vexa::platform::Initialize(vexa::platform::Options{}, error)) return false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VexaToolSaver";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "VexaToolSaver", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, window, (HMENU)BLOCKLISTID, 0, nullptr);
    auto set = std::make_unique<BLOCKSET>();
    std::memset(set.get(), 0, sizeof(BLOCKSET));
    LOADERROR loaderror{};
    saver->ok = LoadScrFileEx(list, set.get(), path.c_str(), &loaderror) == 1;
    if (!saver->ok) {
        saver->reason = loaderror.reason != nullptr ? loaderror.reason : "unknown";
        saver->offset = loaderror.offset;
    }
    std::vector<std::pair<long, std::uint32_t>> offsets;
    // Done even after a failed load, so the header offset and the blocks loaded before the fault
    // can still be shown.
    WalkOffsets(path, saver, &offsets);
    auto copy = std::make_shared<BLOCK>();
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    std::size_t content = 0;
    for (LRESULT i = 0; i < count; i++) {
        if (!GetBlock(list, (int)i, copy.get())) continue;
        // The header goes into its own fields and does not advance `content`, which counts only
        // the blocks that WalkOffsets lists.
        if (copy->type == TAG_HEAD) {
            saver->hasheader = true;
            saver->head = copy->head;
            saver->preview = Contents(copy->hdata);
            continue;
        }
        LoadedBlock b;
        b.block = std::make_shared<BLOCK>(*copy);
        // The data and the objects must be copied now, while the handles in `copy` are still
        // valid.
        b.data = Contents(copy->hdata);
        b.pictures = Objects(copy->hpictures, copy->picturecount);
        b.sounds = Objects(copy->hsounds, copy->soundcount);
        // The two lists are matched by order: the third content block gets the third offset. A
        // block beyond the end of the walk keeps offset -1.
        if (content < offsets.size()) b.offset = offsets[content].first, b.size = offsets[content].second;
        content++;
        saver->blocks.push_back(std::move(b));
    }
    if (!saver->hasheader) {
        // The header alone may still load (a later check failed) or tell nothing more.
        BLOCK *head = copy.get();
        if (LoadHeaderBlockEx(0, head, path.c_str(), nullptr, nullptr)) {
            saver->hasheader = true;
            saver->head = head->head;
            // The preview is copied before DestroyBlock, which ends the use of its handle.
            saver->preview = Contents(head->hdata);
            DestroyBlock(head);
        }
    }
    // The blocks are freed while the platform is still running, since their handles belong to it.
    FreeBlocks(window, set.get());
    vexa::platform::Shutdown();
    return true;
}

// Reads the fields at bytes 4, 8 and 14 of the picture header. The height keeps its sign, and the
// outputs are untouched on failure.
bool DibSize(const Bytes &dib, int *width, int *height, int *bits) {
    if (dib.size() < 40) return false;
    std::int32_t w, h;
    std::uint16_t b;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    std::memcpy(&b, dib.data() + 14, 2);
    *width = w;
    *height = h;
    *bits = b;
    return true;
}

// The pointer leads into `b` and is good only as long as `b` is; an unknown type gives null.
const void *RecordOf(const BLOCK &b) {
    switch (b.type) {
        case TAG_HEAD: return &b.head;
        case TAG_IMAG: return &b.imag;
        case TAG_TEXT: return &b.text;
        case TAG_APPL: return &b.appl;
        case TAG_SOND: return &b.sond;
        case TAG_ANIM: return &b.anim;
        default: return nullptr;
    }
}

}  // namespace vexa::tools
