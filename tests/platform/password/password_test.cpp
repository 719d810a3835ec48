// The screen saver password: the verifier store, the check dialog of "PASSWORD.CPL", the change
// dialog of "MPR.DLL", and `vexa password set | clear`. A PNG of the check dialog goes to the
// build folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/password/password_modules.h"
#include "platform/password/password_store.h"
#include "platform/settings.h"
#include "support/golden_image.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

namespace pw = platform::password;

typedef BOOL(WINAPI *VerifyProc)(HWND);
typedef DWORD(WINAPI *ChangeProc)(LPCSTR, HWND, DWORD, DWORD);

class PasswordTest : public PlatformTest {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vexa-password-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        PlatformTest::SetUp();
    }
    void TearDown() override {
        PlatformTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    void Restart(const std::vector<std::string> &input, std::vector<std::uint64_t> capture = {}, std::string dir = {}) {
        platform::Shutdown();
        platform::Options options;
        for (const std::string &t : input) {
            std::string error;
            ASSERT_TRUE(platform::ParseInputEvent(t, &options.input, &error)) << error;
        }
        options.capture_ms = std::move(capture);
        options.capture_dir = std::move(dir);
        Start(options);
    }
    static std::string Settings() {
        std::ifstream in(platform::SettingsFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static DWORD UseFlag() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS) return 99;
        DWORD value = 99, size = 4;
        RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        return value;
    }
    static bool Right(const char *password) {
        return pw::CheckPassword(password, std::strlen(password)) == pw::Check::Right;
    }
    template <typename Proc>
    static Proc Lookup(const char *module, const char *name) {
        HMODULE library = LoadLibraryA(module);
        EXPECT_NE(library, 0u) << module;
        auto proc = reinterpret_cast<Proc>(GetProcAddress(library, name));
        FreeLibrary(library);
        return proc;
    }
    std::filesystem::path folder_;
};

TEST_F(PasswordTest, StoreKeepsAnArgon2idVerifierAndNeverThePassword) {
    EXPECT_FALSE(pw::PasswordIsSet());
    EXPECT_EQ(pw::CheckPassword("x", 1), pw::Check::NotSet);
    std::string error;
    ASSERT_TRUE(pw::SetPassword("open sesame", 11, &error)) << error;
    EXPECT_TRUE(pw::PasswordIsSet());
    EXPECT_EQ(UseFlag(), 1u);
    std::string settings = Settings();
    EXPECT_NE(settings.find("$argon2id$"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("open sesame"), std::string::npos);
    EXPECT_EQ(settings.find("sesame"), std::string::npos);
    EXPECT_TRUE(Right("open sesame"));
    EXPECT_FALSE(Right("open sesame "));
    EXPECT_FALSE(Right(""));
    // The same password gives a new verifier each time (a fresh salt).
    ASSERT_TRUE(pw::SetPassword("open sesame", 11, &error));
    EXPECT_NE(Settings(), settings);
    // An empty new password turns the password off and removes the verifier.
    ASSERT_TRUE(pw::SetPassword("", 0, &error));
    EXPECT_EQ(UseFlag(), 0u);
    EXPECT_EQ(Settings().find("$argon2id$"), std::string::npos);
    EXPECT_FALSE(pw::PasswordIsSet());
    ASSERT_TRUE(pw::SetPassword("b", 1, &error));
    ASSERT_TRUE(pw::ClearPassword(&error));
    EXPECT_EQ(UseFlag(), 0u);
    EXPECT_FALSE(pw::PasswordIsSet());
}

TEST_F(PasswordTest, TheFlagWithoutAVerifierIsNoPassword) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4);
    RegCloseKey(key);
    EXPECT_FALSE(pw::PasswordIsSet());
    auto verify = Lookup<VerifyProc>("PASSWORD.CPL", "VerifyScreenSavePwd");
    ASSERT_NE(verify, nullptr);
    EXPECT_TRUE(verify(0));
}

TEST_F(PasswordTest, CheckDialogAcceptsTheRightPasswordAndRefusesOthersAfterADelay) {
    struct Case {
        const char *name;
        std::vector<std::string> input;
        BOOL expected;
        DWORD min_ms;  // the virtual time when the check returns, at least
    };
    const Case cases[] = {
        {"right", {"100:type:secret", "200:key:enter"}, TRUE, 200},
        {"wrong", {"100:type:secrex", "200:key:enter"}, FALSE, 200 + pw::kWrongPasswordDelayMs},
        {"corrected", {"100:type:secrex", "150:key:backspace", "160:type:t", "200:key:enter"}, TRUE, 200},
        {"cancelled", {"100:type:secret", "200:key:escape"}, FALSE, 200},
        // Keys during the delay change nothing: the dialog is disabled until it ends.
        {"wrong then typing",
         {"100:type:nope", "200:key:enter", "300:type:secret", "400:key:enter"},
         FALSE,
         200 + pw::kWrongPasswordDelayMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.input);
        std::string error;
        ASSERT_TRUE(pw::SetPassword("secret", 6, &error)) << error;
        HWND owner = MakeWindow();
        SetTimer(owner, 1, 50, nullptr);  // the show goes on behind the dialog
        auto verify = Lookup<VerifyProc>("PASSWORD.CPL", "VerifyScreenSavePwd");
        ASSERT_NE(verify, nullptr);
        log().clear();
        EXPECT_EQ(verify(owner), c.expected);
        DWORD now = GetTickCount();
        EXPECT_GE(now, c.min_ms);
        EXPECT_LT(now, c.min_ms + 200);
        EXPECT_GE(Messages(WM_TIMER).size(), now / 55 - 1);
        // No key reached the disabled owner while the dialog was up.
        EXPECT_TRUE(Messages(WM_KEYDOWN).empty());
        EXPECT_TRUE(Messages(WM_CHAR).empty());
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}

TEST_F(PasswordTest, ChangeDialogSetsChangesAndTurnsOffThePassword) {
    auto change = Lookup<ChangeProc>("MPR.DLL", "PwdChangePasswordA");
    ASSERT_NE(change, nullptr);
    std::string error;

    // No password yet: the old field is disabled and the focus starts in the new one.
    Restart({"100:type:alpha", "110:key:tab", "120:type:alpha", "130:key:enter"});
    EXPECT_EQ(change("SCRSAVE", 0, 0, 0), 0u);
    EXPECT_EQ(UseFlag(), 1u);
    EXPECT_TRUE(Right("alpha"));
    EXPECT_EQ(Settings().find("alpha"), std::string::npos);

    // Old, new, confirm.
    Restart({"100:type:alpha", "110:key:tab", "120:type:beta", "130:key:tab", "140:type:beta", "150:key:enter"});
    EXPECT_EQ(change("SCRSAVE", 0, 0, 0), 0u);
    EXPECT_TRUE(Right("beta"));

    // New and confirm differ: nothing changes, the dialog stays until cancelled.
    Restart({"100:type:beta", "110:key:tab", "120:type:one", "130:key:tab", "140:type:two", "150:key:enter",
             "300:key:escape"});
    EXPECT_EQ(change("SCRSAVE", 0, 0, 0), pw::kErrorCancelled);
    EXPECT_TRUE(Right("beta"));

    // A wrong old password: nothing changes, and the dialog waits before it takes input again.
    Restart({"100:type:gamma", "110:key:tab", "120:type:new", "130:key:tab", "140:type:new", "150:key:enter",
             "300:key:escape", "2000:key:escape"});
    EXPECT_EQ(change("SCRSAVE", 0, 0, 0), pw::kErrorCancelled);
    EXPECT_GE(GetTickCount(), 2000u);
    EXPECT_TRUE(Right("beta"));

    // An empty new password turns the password off.
    Restart({"100:type:beta", "110:key:enter"});
    EXPECT_EQ(change("SCRSAVE", 0, 0, 0), 0u);
    EXPECT_EQ(UseFlag(), 0u);
    EXPECT_FALSE(pw::PasswordIsSet());
}

TEST_F(PasswordTest, CheckDialogLook) {
    std::filesystem::path dir = folder_ / "frames";
    std::filesystem::create_directories(dir);
    Restart({"100:type:secrex", "300:key:enter"}, {200, 400}, dir.string());
    std::string error;
    ASSERT_TRUE(pw::SetPassword("secret", 6, &error));
    EXPECT_FALSE(pw::VerifyScreenSavePwd(0));
    ASSERT_TRUE(std::filesystem::exists(dir / "frame-000000200.png"));
    // For a reviewer: the dialog as asked and as refused, in the build folder's test-artifacts/.
    std::filesystem::copy_file(dir / "frame-000000200.png", vexa::testing::ArtifactPath("password-dialog.png"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(dir / "frame-000000400.png",
                               vexa::testing::ArtifactPath("password-dialog-refused.png"),
                               std::filesystem::copy_options::overwrite_existing);
}

// Runs the tool with `input` on its standard input; returns its exit status.
int RunTool(const std::string &args, const std::string &input, const std::filesystem::path &config) {
    std::string command = "XDG_CONFIG_HOME='" + config.string() + "' '" VEXA_TOOL_PATH "' " + args + " 2>/dev/null";
    FILE *pipe = ::popen(command.c_str(), "w");
    if (!pipe) return -1;
    std::fwrite(input.data(), 1, input.size(), pipe);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PasswordTest, ToolSetsAndClearsTheSameVerifier) {
    if (!std::filesystem::exists(VEXA_TOOL_PATH)) GTEST_SKIP() << "the vexa tool is not built";
    EXPECT_EQ(RunTool("password set", "tool secret\n", folder_), 0);
    EXPECT_EQ(UseFlag(), 1u);
    EXPECT_TRUE(Right("tool secret"));
    EXPECT_EQ(Settings().find("tool secret"), std::string::npos);
    EXPECT_NE(RunTool("password set", "", folder_), 0);  // no password given: an error, nothing changed
    EXPECT_TRUE(Right("tool secret"));
    EXPECT_EQ(RunTool("password clear", "", folder_), 0);
    EXPECT_EQ(UseFlag(), 0u);
    EXPECT_FALSE(pw::PasswordIsSet());
}

}  // namespace
}  // namespace vexa::testing
