/*
 * Tests the list of applet objects kept in one global memory block: appending, reading and
 * replacing by index, finding by number and choosing a new number. The fixture holds the list
 * handle and its count, which AddAppletObject updates through pointers, and frees both list and
 * data through DestroyBlock. Further tests cover copying a memory block and reading the machine's
 * owner and organisation, the last with a configuration folder of its own.
 */
#include "saverfile/applet_objects.h"

#include "saver_fixture.h"

namespace {

class AppletObjects : public saverfixture::PlatformTest {
protected:
    // Appends an object with 8 bytes of zeroed data. The list then answers for that data, so tests
    // do not free it themselves.
    void Add(LONG number) {
        APPLETOBJECT o{};
        o.kind = KIND_PICT;
        o.number = number;
        o.hdata = GlobalAlloc(GHND, 8);
        ASSERT_EQ(AddAppletObject(&objects, &count, &o), 1);
    }
    // Lends the list to a temporary BLOCK, since DestroyBlock frees each object's data along with
    // the list. This comes before the base class's own teardown.
    void TearDown() override {
        BLOCK b{};
        b.hpictures = objects;
        b.picturecount = count;
        DestroyBlock(&b);
        PlatformTest::TearDown();
    }
    HGLOBAL objects = 0;
    LONG count = 0;
};

TEST_F(AppletObjects, AppendKeepsEarlierEntries) {
    Add(5);
    EXPECT_EQ(count, 1);
    // The block is exactly one entry long, with no header or spare room.
    EXPECT_EQ(GlobalSize(objects), sizeof(APPLETOBJECT));
    Add(6);
    Add(7);
    EXPECT_EQ(count, 3);
    APPLETOBJECT o;
    for (LONG i = 0; i < 3; i++) {
        EXPECT_NE(GetAppletObject(objects, i, &o), 0u);
        // The unary plus passes a temporary value, as EXPECT_EQ takes its arguments by reference
        // and would otherwise bind to the field itself.
        EXPECT_EQ(+o.number, 5 + i);
    }
    o.number = 42;
    EXPECT_EQ(PutAppletObject(objects, 1, &o), 1);
    GetAppletObject(objects, 1, &o);
    EXPECT_EQ(+o.number, 42);
    // A null list handle is refused with 0 by both calls.
    EXPECT_EQ(PutAppletObject(0, 0, &o), 0);
    EXPECT_EQ(GetAppletObject(0, 0, &o), 0u);
}

TEST_F(AppletObjects, NewNumbersFillTheFirstGap) {
    APPLETOBJECT o;
    HGLOBAL data = GlobalAlloc(GHND, 12);
    // An empty list gives number 1. The new object holds the caller's handle, not a copy, and
    // takes its datasize from the 12 bytes allocated.
    EXPECT_EQ(MakeNewAppletObject(&o, 0, 0, data, KIND_WAVE), 1);
    EXPECT_EQ(+o.number, 1);
    EXPECT_EQ(+o.datasize, 12u);
    EXPECT_EQ(+o.kind, (DWORD)KIND_WAVE);
    EXPECT_EQ(+o.hdata, data);
    Add(1);
    Add(2);
    Add(4);
    // With 1, 2 and 4 taken the answer is 3, not one past the highest.
    EXPECT_EQ(MakeNewAppletObject(&o, objects, count, data, KIND_PICT), 1);
    EXPECT_EQ(+o.number, 3);
    // Neither new object was added to the list, so the teardown will not free this block.
    GlobalFree(data);
}

TEST_F(AppletObjects, AnUnreadableEntryOrNoFreeNumberFails) {
    APPLETOBJECT nodata{};
    nodata.number = 1;
    ASSERT_EQ(AddAppletObject(&objects, &count, &nodata), 1);
    APPLETOBJECT o;
    // A zero result does not mean an untouched destination: the fields are filled in, as the
    // number shows.
    EXPECT_EQ(GetAppletObject(objects, 0, &o), 0u) << "copied, but without data";
    EXPECT_EQ(+o.number, 1);
    EXPECT_EQ(MakeNewAppletObject(&o, objects, count, 0, KIND_PICT), 0);
    // Number 1 is in the list, yet the search fails because its entry has no data.
    EXPECT_EQ(FindNumberedAppletObject(&o, objects, count, 1), 0);
}

TEST_F(AppletObjects, FindByNumber) {
    Add(3);
    Add(9);
    APPLETOBJECT o;
    EXPECT_EQ(FindNumberedAppletObject(&o, objects, count, 9), 1);
    EXPECT_EQ(+o.number, 9);
    EXPECT_EQ(FindNumberedAppletObject(&o, objects, count, 4), 0);
    APPLETOBJECT zero{};
    // A failed search clears the destination, so the 9 found before is gone.
    EXPECT_EQ(std::memcmp(&o, &zero, sizeof(o)), 0);
    EXPECT_EQ(FindNumberedAppletObject(&o, objects, count, 0), 0);
}

TEST_F(AppletObjects, DuplicateObjectCopies) {
    EXPECT_EQ(DuplicateObject(0), 0u);
    HGLOBAL h = GlobalAlloc(GHND, 5);
    // GHND memory is moveable, so the handle must be locked to get a pointer and unlocked
    // afterwards.
    std::memcpy(GlobalLock(h), "abcde", 5);
    GlobalUnlock(h);
    HGLOBAL copy = DuplicateObject(h);
    ASSERT_NE(copy, 0u);
    ASSERT_NE(copy, h);
    EXPECT_EQ(GlobalSize(copy), 5u);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), "abcde", 5), 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    GlobalFree(h);
}

TEST_F(AppletObjects, MachineNameIsNeverEmpty) {
    char owner[260], organisation[260];
    // Filling both buffers leaves no terminator in them, so the length checks below hold only if
    // the call wrote one. The organisation may be empty; the owner may not.
    std::memset(owner, 'x', sizeof(owner));
    std::memset(organisation, 'x', sizeof(organisation));
    EXPECT_EQ(GetMachineName(owner, organisation), 1);
    EXPECT_GT(std::strlen(owner), 0u);
    EXPECT_LT(std::strlen(owner), 260u);
    EXPECT_LT(std::strlen(organisation), 260u);
}

// Values missing from the first key are taken from the second.
TEST(MachineName, FallsBackToTheSecondKey) {
    // The file is written only to learn the test folder: its name is cut off and a folder for the
    // configuration put in its place.
    std::string config = saverfiletest::WriteBytes("unused", {});
    config = config.substr(0, config.rfind('/')) + "/config-machine-name";
    std::filesystem::create_directories(config);
    const char *old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv; later code uses old only to
    // tell whether the variable was set.
    std::string saved = old != nullptr ? old : "";
    // Set before Initialize and restored after Shutdown, so the platform runs with this folder
    // throughout.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(vexa::platform::Initialize(vexa::platform::Options{}, nullptr));
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char org[] = "Lighthouse Co";
    // The size of a REG_SZ value counts its terminator, as sizeof does here: 13 characters make 14
    // bytes.
    RegSetValueExA(key, "RegisteredOrganization", 0, REG_SZ, (const BYTE *)org, sizeof(org));
    RegCloseKey(key);
    char owner[260], organisation[260];
    EXPECT_EQ(GetMachineName(owner, organisation), 1);
    EXPECT_STREQ(organisation, "Lighthouse Co");
    EXPECT_GT(std::strlen(owner), 0u);
    vexa::platform::Shutdown();
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

}  // namespace
