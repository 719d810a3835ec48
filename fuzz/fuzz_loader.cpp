// Fuzz target of the saver file loader: any bytes as a saver file, through both loaders.
// Whatever the input, loading must end without a fault, and releasing the blocks must give
// back every global memory object the loader made.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/kernel_state.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/block_store.h"
#include "saverfile/checksum.h"
#include "saverfile/loader.h"
#include "saverfile/trailer.h"
#include "saverfile/writer.h"

namespace {

struct Bench {
    HWND window = 0;
    HWND list = 0;
    std::string path;

    Bench() {
        vexa::platform::Initialize(vexa::platform::Options{}, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FuzzSaver";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "FuzzSaver", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, window, (HMENU)BLOCKLISTID, 0, nullptr);
        path = "/tmp/vexa-fuzz-loader-" + std::to_string(::getpid()) + ".scr";
    }
};

// The input with its end record made to match again (header CRC, runtime check), so that
// mutations inside the blocks reach the walk instead of stopping at the checksum. False when
// the input has no usable end record.
bool Reseal(const std::uint8_t *data, std::size_t size, SAVERBYTES *out) {
    if (size < SCRENDSIZE + SCRHEADERSIZE) return false;
    SCREND end;
    std::memcpy(&end, data + size - SCRENDSIZE, SCRENDSIZE);
    std::size_t distance = end.headerdistance ^ HEADERDISTANCEMASK;
    if (end.tag != TAG_ENDB || distance > size || size - distance + SCRHEADERSIZE > size - SCRENDSIZE) return false;
    std::size_t header = size - distance;
    out->assign(data, data + size - SCRENDSIZE);
    EndSaverFile(*out, header);
    return true;
}

void LoadBoth(Bench &bench, const std::uint8_t *data, std::size_t size) {
    std::FILE *f = std::fopen(bench.path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::size_t before = vexa::platform::LiveGlobalObjects();
    static BLOCKSET set;
    std::memset(&set, 0, sizeof(set));
    LOADERROR error;
    int ok = LoadScrFileEx(bench.list, &set, bench.path.c_str(), &error);
    if (!ok && error.reason == nullptr) __builtin_trap();  // every failure is named
    if (ok && SendMessageA(bench.list, LB_GETCOUNT, 0, 0) < 1) __builtin_trap();
    FreeBlocks(bench.window, &set);

    static BLOCK block;
    if (LoadHeaderBlockEx(0, &block, bench.path.c_str(), nullptr, &error)) DestroyBlock(&block);
    if (vexa::platform::LiveGlobalObjects() != before) __builtin_trap();  // nothing leaked
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static Bench bench;
    LoadBoth(bench, data, size);
    SAVERBYTES sealed;
    if (Reseal(data, size, &sealed)) LoadBoth(bench, sealed.data(), sealed.size());
    return 0;
}
