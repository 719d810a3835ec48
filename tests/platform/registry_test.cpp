// Registry calls over the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/settings.h"
#include "platform/win32.h"

namespace {

// Exercises the registry calls against a settings store redirected into a temporary folder of this
// process, so the tests stay off the user's own configuration. The fixture empties the folder and
// sets XDG_CONFIG_HOME before each test body makes its first call, then deletes the folder
// afterwards. A test obtains a key handle, sets or queries values through it, and checks both the
// returned status and what was written to the out parameters.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vexa-registry-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(RegistryTest, MissingKeyAndValue) {
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The handle had no initial value, so the failed open itself must have stored the zero.
    EXPECT_EQ(key, 0u);
}

TEST_F(RegistryTest, ValuesSurviveInAPrivateFile) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
    // Quotes and a backslash must come back unchanged from the file. The size passed on includes
    // the terminating NUL: 17 characters make 18 bytes.
    const char text[] = "a \"quoted\" \\ text";
    ASSERT_EQ(RegSetValueExA(key, "Note", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(key);

    struct stat info;
    ASSERT_EQ(::stat(vexa::platform::SettingsFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Keys and names match ignoring case, as on the platform.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "control panel\\DESKTOP", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "screensaveusepassword", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);
    char out[64];
    // Claims only 4 bytes of the buffer. The query must refuse and report the 18 it needs, which
    // is why size is set again before the next call.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, &type, reinterpret_cast<BYTE *>(out), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, &type, reinterpret_cast<BYTE *>(out), &size), ERROR_SUCCESS);
    EXPECT_STREQ(out, text);
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, &type, reinterpret_cast<BYTE *>(out), &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The variable still holds the old handle number, and closing must have made that number
    // invalid.
    EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, &type, reinterpret_cast<BYTE *>(out), &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, RegisteredOwnerIsTheUsersFullName) {
    struct passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    std::string gecos = entry->pw_gecos ? entry->pw_gecos : "";
    // Keeps the text before the first comma: "Full Name,Room 1" gives "Full Name". With no comma,
    // find returns npos and substr keeps the whole field.
    std::string name = gecos.substr(0, gecos.find(','));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char owner[260];
    DWORD size = sizeof owner;
    LSTATUS status = RegQueryValueExA(key, "RegisteredOwner", nullptr, nullptr, reinterpret_cast<BYTE *>(owner), &size);
    // An account without a full name must give a missing value, not an empty string.
    if (name.empty()) {
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    } else {
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(std::string(owner), name);
    }
    RegCloseKey(key);
}

}  // namespace
