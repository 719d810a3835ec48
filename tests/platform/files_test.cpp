// The old file calls, temporary names and the module path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

// Exercises the handle-based file calls on real files. Each file test takes a fresh path from the
// helper, where GetTempFileNameA with a zero number creates the file as well as naming it, so the
// tests delete what they got. The last test instead starts the platform with a chosen module path
// and shuts it down again.
std::string TempPath() {
    char folder[MAX_PATH];
    EXPECT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    char name[MAX_PATH];
    EXPECT_NE(GetTempFileNameA(folder, "vxt", 0, name), 0u);
    return name;
}

TEST(FilesTest, WriteSeekAndShortRead) {
    std::string path = TempPath();
    HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(_lwrite(out, "0123456789", 10), 10u);
    EXPECT_EQ(_lclose(out), 0);

    HFILE in = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(in, HFILE_ERROR);
    // Ten bytes less four is offset 6, so the 16-byte read below finds only four.
    EXPECT_EQ(_llseek(in, -4, FILE_END), 6);
    char buffer[16] = {};
    EXPECT_EQ(_lread(in, buffer, sizeof buffer), 4u);  // a short read is short
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(_lread(in, buffer, sizeof buffer), 0u);
    EXPECT_EQ(_llseek(in, 0, FILE_CURRENT), 10);
    EXPECT_EQ(_llseek(in, -20, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(_lclose(in), 0);
    EXPECT_EQ(_lclose(in), HFILE_ERROR);  // stale
    EXPECT_EQ(_lread(in, buffer, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
}

TEST(FilesTest, MissingFileFailsToOpen) {
    EXPECT_EQ(_lopen("/nonexistent/vexa/file", OF_READ), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FilesTest, TemporaryFilesArePrivateAndUnique) {
    std::string a = TempPath(), b = TempPath();
    EXPECT_NE(a, b);
    struct stat info;
    ASSERT_EQ(::stat(a.c_str(), &info), 0);
    // Owner read and write only, with no bits for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
}

TEST(FilesTest, ModulePathIsTheLaunchersChoice) {
    vexa::platform::Options options;
    options.module_path = "/some/where/saver.scr";
    std::string error;
    ASSERT_TRUE(vexa::platform::Initialize(options, &error));
    char path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(0, path, MAX_PATH), 21u);
    EXPECT_STREQ(path, "/some/where/saver.scr");
    char small[8];
    // A buffer of 8 holds 7 characters and the terminator; the result is then the buffer size, not
    // the 21 of the whole path.
    EXPECT_EQ(GetModuleFileNameA(0, small, sizeof small), 8u);
    EXPECT_STREQ(small, "/some/w");
    vexa::platform::Shutdown();
}

}  // namespace
