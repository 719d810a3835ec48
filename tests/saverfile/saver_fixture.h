// Saver files made in the test with the project's own writer, a platform on the headless
// backend, and a block list window to load into.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"
#include "saverfile/block_store.h"
#include "saverfile/loader.h"
#include "saverfile/records.h"
#include "saverfile/writer.h"
#include "saverfile_test_util.h"

namespace saverfixture {

// A packed DIB of w x h at `bits` with a colour table of 2^bits grey levels and a pattern.
inline SAVERBYTES MakeDib(LONG w, LONG h, WORD bits) {
    // Only depths of 8 bits and less get a colour table: 8 gives 256 entries, 24 gives none. A
    // depth of 0 would give one entry and a division by zero in the grey ramp.
    DWORD colours = bits <= 8 ? (1u << bits) : 0;
    // Rows are padded to whole 4-byte units: 9 pixels at 8 bits are 72 bits, rounded up to 3
    // units, so 12 bytes.
    DWORD stride = ((DWORD)bits * (DWORD)w + 31) / 32 * 4;
    SAVERBYTES dib(40 + colours * 4 + stride * (DWORD)h);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biSizeImage = stride * (DWORD)h;
    header.biClrUsed = header.biClrImportant = colours;
    std::memcpy(dib.data(), &header, 40);
    for (DWORD i = 0; i < colours; i++) {
        // Spreads the levels evenly from 0 to 255, so at 4 bits they step by 17.
        BYTE level = (BYTE)(i * 255 / (colours - 1));
        dib[40 + i * 4] = dib[40 + i * 4 + 1] = dib[40 + i * 4 + 2] = level;
    }
    // The pattern follows the offset in the whole DIB, row padding included, so equal arguments
    // give equal bytes. At 8 bits the pixels start at 1064, and the first is 1064 * 7 + 3 cut to a
    // byte, 27.
    for (std::size_t i = 40 + colours * 4; i < dib.size(); i++) dib[i] = (BYTE)(i * 7 + 3);
    return dib;
}

// The creation time is fixed so that two runs build the same header, and snprintf cuts a title too
// long for its field.
inline SCRHEADER MakeHeader(const char *title) {
    SCRHEADER head{};
    head.tag = TAG_HEAD;
    head.version = SCRHEADER_VERSION;
    head.screenwide = 640;
    head.screendeep = 480;
    head.backcolour = 0x00102030;
    head.created = 1000000000;
    std::snprintf(head.title, sizeof(head.title), "%s", title);
    std::snprintf(head.description, sizeof(head.description), "A saver made in a test");
    return head;
}

// Blocks one after the other, with the offsets each landed at.
struct SaverFile {
    SAVERBYTES runtime;
    SCRHEADER header = MakeHeader("Fixture");
    SAVERBYTES preview;
    std::vector<SAVERBYTES> blocks;

    // Both positions are filled in by Bytes() and mean nothing before it; blockpositions[i]
    // belongs to blocks[i].
    std::size_t headerposition = 0;
    std::vector<std::size_t> blockpositions;

    // datasize is the size before compression, also when the stored data is deflated. Passing
    // false for recordsize leaves it 0, for a record that does not state its size.
    void AddPicture(const SAVERBYTES &dib, bool compress, bool recordsize = true) {
        SCRIMAGE record{};
        record.tag = TAG_IMAG;
        record.flags = SCRFLAG_VALID | (compress ? SCRFLAG_COMPRESSED : 0);
        record.speed = 40;
        record.appeareffect = 10;
        record.datasize = recordsize ? (DWORD)dib.size() : 0;
        SAVERBYTES data = dib;
        if (compress) DeflateBytes(dib.data(), dib.size(), 9, &data);
        AddRecord(&record, sizeof(record), data);
    }
    // The range ends before the string's own zero byte, so the text is handed on without one,
    // unlike the program in AddApplet.
    void AddText(const std::string &text) {
        SCRTEXT record{};
        record.tag = TAG_TEXT;
        record.flags = SCRFLAG_VALID;
        std::snprintf(record.facename, sizeof(record.facename), "Arial");
        AddRecord(&record, sizeof(record), SAVERBYTES(text.begin(), text.end()));
    }
    void AddSound(DWORD kind, const SAVERBYTES &data) {
        SCRSOUND record{};
        record.tag = TAG_SOND;
        record.flags = SCRFLAG_VALID;
        record.kind = kind;
        record.datasize = (DWORD)data.size();
        AddRecord(&record, sizeof(record), data);
    }
    // A script with the given pictures (numbers 1, 2, ...) and sounds.
    void AddApplet(const std::vector<SAVERBYTES> &pictures, const std::vector<SAVERBYTES> &sounds,
                   const std::string &program, bool compress) {
        // The data is laid out as pictures, then sounds, then the program text with a closing
        // zero. Compression is applied to each picture by itself, so sounds and program stay plain
        // even in a record flagged as compressed.
        SCRAPPLET record{};
        record.tag = TAG_APPL;
        record.flags = SCRFLAG_VALID | (compress ? SCRFLAG_COMPRESSED : 0);
        record.stacksize = 64;
        record.picturecount = (LONG)pictures.size();
        record.soundcount = (LONG)sounds.size();
        SAVERBYTES data;
        LONG number = 1;
        for (const SAVERBYTES &p : pictures) {
            SAVERBYTES stored = p;
            if (compress) DeflateBytes(p.data(), p.size(), 9, &stored);
            AppendAppletObjectData(data, KIND_PICT, number++, stored.data(), stored.size());
        }
        // Sounds count from 1 again: picture 1 and sound 1 can both exist because their kinds
        // differ.
        number = 1;
        for (const SAVERBYTES &s : sounds) AppendAppletObjectData(data, KIND_WAVE, number++, s.data(), s.size());
        data.insert(data.end(), program.begin(), program.end());
        data.push_back(0);
        AddRecord(&record, sizeof(record), data);
    }
    void AddAnimation(const SAVERBYTES &data, bool compress) {
        SCRANIM record{};
        record.tag = TAG_ANIM;
        record.flags = SCRFLAG_VALID | (compress ? SCRFLAG_COMPRESSED : 0);
        record.datasize = (DWORD)data.size();
        // Unlike a script, an animation is deflated as one piece, header and frame table included.
        SAVERBYTES stored = data;
        if (compress) DeflateBytes(data.data(), data.size(), 9, &stored);
        AddRecord(&record, sizeof(record), stored);
    }
    void AddRecord(const void *record, DWORD recordsize, const SAVERBYTES &data) {
        SAVERBYTES block;
        AppendSaverBlock(block, record, recordsize, data.data(), data.size());
        blocks.push_back(block);
    }
    // A block of any tag and data, written as given.
    void AddRaw(DWORD tag, const SAVERBYTES &data) {
        SCRPREFIX prefix{tag, 0};
        AddRecord(&prefix, sizeof(prefix), data);
    }

    // Works on a copy of runtime and clears the positions first, so a test can call it again after
    // a change. EndSaverFile comes last, as it is handed the finished bytes together with the
    // header's position.
    SAVERBYTES Bytes() {
        SAVERBYTES out = runtime;
        headerposition = BeginSaverFile(out, header, preview.empty() ? nullptr : preview.data(), preview.size());
        blockpositions.clear();
        for (const SAVERBYTES &b : blocks) {
            blockpositions.push_back(out.size());
            out.insert(out.end(), b.begin(), b.end());
        }
        EndSaverFile(out, headerposition);
        return out;
    }
};

// A one-frame animation of a w x h 8-bit picture.
inline SAVERBYTES MakeAnimation(LONG w, LONG h, LONG frames) {
    // The layout is 48 bytes of header, 60 bytes for each frame, then the DIBs. Two frames of 9 x
    // 7 put the first DIB at 168 and, as each takes 40 + 1024 + 84 = 1148 bytes, the second at
    // 1316. Fields not written here stay zero.
    SAVERBYTES data(48 + 60 * (std::size_t)frames);
    LONG header[4] = {w, h, frames, 0};
    std::memcpy(data.data(), header, sizeof(header));
    for (LONG i = 0; i < frames; i++) {
        DWORD offset = (DWORD)data.size();
        SAVERBYTES dib = MakeDib(w, h, 8);
        data.insert(data.end(), dib.begin(), dib.end());
        DWORD frame[7] = {offset, 0, 0, 100, 0, 0, 0};
        std::memcpy(data.data() + 48 + 60 * i, frame, sizeof(frame));
    }
    return data;
}

inline std::string WriteFile(const std::string &name, const SAVERBYTES &bytes) {
    return saverfiletest::WriteBytes(name, bytes);
}

// The platform on the headless backend, a saver window and its hidden block list.
class PlatformTest : public ::testing::Test {
protected:
    // The order matters: the platform first, then the window class, the window made from it, and
    // the list as its child. Each ASSERT leaves SetUp on failure, so a missing window is never
    // used as the list's parent.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vexa::platform::Initialize(vexa::platform::Options{}, &error)) << error;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SaverfileFixture";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "SaverfileFixture", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, window, (HMENU)BLOCKLISTID, 0, nullptr);
        ASSERT_NE(list, 0u);
        set = std::make_unique<BLOCKSET>();
        std::memset(set.get(), 0, sizeof(BLOCKSET));
    }
    // The blocks are freed before the platform shuts down, while the window handle passed along is
    // still good.
    void TearDown() override {
        FreeBlocks(window, set.get());
        vexa::platform::Shutdown();
    }
    LRESULT Count() { return SendMessageA(list, LB_GETCOUNT, 0, 0); }
    BLOCK Block(int index) {
        BLOCK b{};
        EXPECT_EQ(GetBlock(list, index, &b), 1) << "block " << index;
        return b;
    }
    // Loads and returns the result; the reason of a failure lands in `error`.
    int Load(const SAVERBYTES &bytes, const std::string &name = "fixture.scr") {
        std::string path = WriteFile(name, bytes);
        return LoadScrFileEx(list, set.get(), path.c_str(), &error);
    }

    HWND window = 0;
    HWND list = 0;
    std::unique_ptr<BLOCKSET> set;
    LOADERROR error{};
};

}  // namespace saverfixture
