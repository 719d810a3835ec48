// Loading saver files made in the test: every kind in place, and the documented edge cases.
#include "saver_fixture.h"
#include "saverfile/applet_objects.h"

namespace {

using saverfixture::MakeAnimation;
using saverfixture::MakeDib;
using saverfixture::SaverFile;

class Loader : public saverfixture::PlatformTest {
protected:
    // Copies the object's full length, so padding or a missing byte shows in a comparison. The
    // object is unlocked again but stays with its block.
    static std::vector<BYTE> Contents(HGLOBAL h) {
        std::vector<BYTE> out(GlobalSize(h));
        if (!out.empty()) {
            std::memcpy(out.data(), GlobalLock(h), out.size());
            GlobalUnlock(h);
        }
        return out;
    }
};

TEST_F(Loader, EveryKindLandsInTheList) {
    SaverFile f;
    f.runtime = SAVERBYTES(1000, 0x90);
    f.preview = MakeDib(16, 8, 4);
    SAVERBYTES picture = MakeDib(33, 17, 8);
    SAVERBYTES deep = MakeDib(5, 3, 24);
    SAVERBYTES wave(16 + 100, 7);
    f.AddPicture(picture, true);
    f.AddPicture(deep, false);
    f.AddText("Hello, page");
    f.AddSound(KIND_WAVE, wave);
    f.AddApplet({MakeDib(4, 4, 8), MakeDib(2, 2, 1)}, {wave}, "print \"hi\"", true);
    SAVERBYTES anim = MakeAnimation(10, 6, 3);
    f.AddAnimation(anim, true);
    ASSERT_EQ(Load(f.Bytes()), 1) << (error.reason ? error.reason : "");
    EXPECT_EQ(error.reason, nullptr);
    // The header counts as an entry, followed by the six blocks in the order they were added.
    ASSERT_EQ(Count(), 7);

    BLOCK head;
    ASSERT_EQ(GetHeaderBlock(list, set.get(), &head), 1);
    // The unary plus passes the field's value, so the macro does not bind a reference to the field
    // itself.
    EXPECT_EQ(+head.type, (DWORD)TAG_HEAD);
    EXPECT_STREQ(head.head.title, "Fixture");
    EXPECT_EQ(+head.head.backcolour, 0x00102030u);
    EXPECT_EQ(Contents(head.hdata), f.preview);

    const DWORD types[] = {TAG_HEAD, TAG_IMAG, TAG_IMAG, TAG_TEXT, TAG_SOND, TAG_APPL, TAG_ANIM};
    for (int i = 0; i < 7; i++) {
        BLOCK b = Block(i);
        EXPECT_EQ(+b.type, types[i]) << i;
        if (i > 0) {
            // Serial numbers leave out the header: the first picture is at position 1 in the list
            // and has serial 0.
            EXPECT_EQ(+b.serial, i - 1) << i;
        }
        EXPECT_EQ(+b.set, set.get());
    }
    EXPECT_EQ(Contents(Block(1).hdata), picture);
    EXPECT_EQ(+Block(1).imag.appeareffect, 10);
    EXPECT_EQ(Contents(Block(2).hdata), deep);
    std::vector<BYTE> text = Contents(Block(3).hdata);
    // The text has 11 characters, so the object is 27 bytes long. The zeros end the string, which
    // lets the next check read it as one.
    EXPECT_EQ(text.size(), 11u + 16u) << "16 zero bytes behind the text";
    EXPECT_STREQ((const char *)text.data(), "Hello, page");
    EXPECT_EQ(Contents(Block(4).hdata), wave);

    BLOCK script = Block(5);
    EXPECT_EQ(+script.picturecount, 2);
    EXPECT_EQ(+script.soundcount, 1);
    EXPECT_STREQ((const char *)Contents(script.hdata).data(), "print \"hi\"");
    APPLETOBJECT o;
    // Objects are looked up by number, starting at 1, and pictures and sounds are numbered apart:
    // picture 2 is the 2 by 2 one, while the only sound is number 1.
    ASSERT_EQ(FindNumberedAppletObject(&o, script.hpictures, script.picturecount, 2), 1);
    EXPECT_EQ(+o.datasize, MakeDib(2, 2, 1).size()) << "datasize is the inflated length";
    EXPECT_EQ(Contents(o.hdata), MakeDib(2, 2, 1));
    ASSERT_EQ(FindNumberedAppletObject(&o, script.hsounds, script.soundcount, 1), 1);
    EXPECT_EQ(+o.kind, (DWORD)KIND_WAVE);
    EXPECT_EQ(Contents(o.hdata), wave);

    EXPECT_EQ(Contents(Block(6).hdata), anim);
}

TEST_F(Loader, UnknownTagsAndSecondHeadersAreSkipped) {
    SaverFile f;
    f.AddPicture(MakeDib(3, 3, 8), false);
    f.AddRaw(MAKETAG('X', 'Y', 'Z', 'W'), SAVERBYTES(40, 1));
    // Eight bytes shorter than a header record, the length of the tag and size that stand before
    // the data.
    SAVERBYTES head(SCRHEADERSIZE - 8, 0);
    f.AddRaw(TAG_HEAD, head);
    f.AddPicture(MakeDib(4, 4, 8), false);
    ASSERT_EQ(Load(f.Bytes()), 1) << error.reason;
    ASSERT_EQ(Count(), 3);
    // Skipped blocks use up no serial number, so the two pictures get 0 and 1 although two blocks
    // lie between them.
    EXPECT_EQ(+Block(1).serial, 0);
    EXPECT_EQ(+Block(2).serial, 1);
}

TEST_F(Loader, ABlockOfSizeZeroEndsTheWalk) {
    SaverFile f;
    f.AddPicture(MakeDib(3, 3, 8), false);
    // The tag covers the first four bytes and leaves the size behind it at 0. Such a size ends the
    // walk with success, unlike a size of 3, which fails with "block-size". The picture behind it
    // is not loaded, leaving the header and the first picture.
    SAVERBYTES zero(8, 0);
    std::memcpy(zero.data(), "TEXT", 4);
    f.blocks.push_back(zero);
    f.AddPicture(MakeDib(4, 4, 8), false);
    ASSERT_EQ(Load(f.Bytes()), 1) << error.reason;
    EXPECT_EQ(Count(), 2);
}

TEST_F(Loader, PictureWithoutRecordedSizeGrows) {
    SaverFile f;
    // A row is 120 * 3 = 360 bytes, so the picture is 40 + 90 * 360 = 32440 bytes, nearly four
    // output steps of 8192. The last argument of AddPicture leaves the size out of the record.
    SAVERBYTES picture = MakeDib(120, 90, 24);
    f.AddPicture(picture, true, false);
    ASSERT_EQ(Load(f.Bytes()), 1) << error.reason;
    EXPECT_EQ(Contents(Block(1).hdata), picture);
}

TEST_F(Loader, HeaderOnlyLoaderAndContentOnlyFiles) {
    SaverFile f;  // no runtime part: the header is the first byte
    f.AddPicture(MakeDib(3, 3, 8), false);
    std::string path = saverfixture::WriteFile("headeronly.scr", f.Bytes());
    BLOCK b;
    ASSERT_EQ(LoadHeaderBlockEx(0, &b, path.c_str(), nullptr, &error), 1);
    EXPECT_EQ(+b.hdata, 0u) << "no preview picture";
    EXPECT_EQ(+b.set, nullptr);
    EXPECT_STREQ(b.head.description, "A saver made in a test");
    // The first call left no data in the block, so it can be filled again without being destroyed.
    EXPECT_EQ(LoadHeaderBlock(0, &b, path.c_str(), set.get()), 1);
    EXPECT_EQ(+b.set, set.get());
    // This block was never put in a list, so FreeBlocks would not reach it and the caller must
    // destroy it.
    DestroyBlock(&b);
    EXPECT_EQ(Count(), 0) << "the header loader appends nothing";
    EXPECT_EQ(LoadScrFile(list, set.get(), path.c_str()), 1);
    EXPECT_STREQ(set->path, path.c_str());
}

TEST_F(Loader, CreateBlockByTag) {
    BLOCK b;
    HGLOBAL data = GlobalAlloc(GHND, 99);
    // The block takes the handle itself, not a copy, and reads the data size of 99 from the
    // object.
    ASSERT_EQ(CreateBlock(0, set.get(), &b, TAG_SOND, data, 0), 1);
    EXPECT_EQ(+b.recordsize, (DWORD)SCRSOUNDSIZE);
    EXPECT_EQ(+b.sond.size, (DWORD)SCRSOUNDSIZE);
    EXPECT_EQ(+b.sond.datasize, 99u);
    EXPECT_EQ(+b.hdata, data);
    // A new header takes the screen width from the system and gets an owner name, with no data
    // needed.
    ASSERT_EQ(CreateBlock(0, set.get(), &b, TAG_HEAD, 0, 0), 1);
    EXPECT_EQ(+b.head.version, (DWORD)SCRHEADER_VERSION);
    EXPECT_EQ(+b.head.screenwide, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(b.head.owner[0], 0);
    // An unknown tag fails and clears the block, even though a handle was passed. The data
    // therefore stays with the caller, which frees it below.
    EXPECT_EQ(CreateBlock(0, set.get(), &b, MAKETAG('N', 'O', 'P', 'E'), data, 0), 0);
    EXPECT_EQ(+b.type, 0u);
    EXPECT_EQ(+b.hdata, 0u);
    GlobalFree(data);
    EXPECT_EQ(GetHeaderBlock(0, set.get(), &b), 0);
    EXPECT_EQ(GetHeaderBlock(list, set.get(), &b), 0) << "an empty list has no header";
}

}  // namespace
