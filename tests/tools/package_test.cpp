// What `cmake --install` and the Debian package put where, and that the installed tools join
// savers to the installed runtime, not to the build's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/test_files.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using ShellRun = vexa::test::ToolResult;
ShellRun Shell(const std::string &command) { return vexa::test::RunCommand(command); }

std::string Read(const fs::path &path) { return vexa::test::ReadFile(path); }

// The files (not folders) below a root, as paths relative to it.
std::set<std::string> Files(const fs::path &root) {
    std::set<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

const std::set<std::string> kInstalled = {
    "bin/vexa",
    "bin/vexa-saver",
    "libexec/vexa/vexa-guard",
    "libexec/vexa/vexa-check",
    "share/man/man1/vexa.1.gz",
    "share/man/man6/vexa-saver.6.gz",
    "share/bash-completion/completions/vexa",
    "share/doc/vexa/copyright",
    "share/doc/vexa/changelog.gz",
};

class Package : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/vexa-package-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        root = path;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Package, InstallPutsEveryFileInPlaceAndTheToolsUseTheInstalledRuntime) {
    ShellRun install = Shell("cmake --install '" VEXA_BINARY_DIR "' --prefix '" + root.string() + "'");
    ASSERT_EQ(install.status, 0) << install.out;
    EXPECT_EQ(Files(root), kInstalled);

    // Mark the installed runtime (bytes behind an executable do not change how it runs), then build
    // with the installed tool: the saver must start with the marked copy.
    const fs::path runtime = root / "bin/vexa-saver";
    std::ofstream(runtime, std::ios::binary | std::ios::app) << "installed-runtime-mark";
    const std::string marked = Read(runtime);
    const fs::path manifest = root / "m.toml";
    std::ofstream(manifest) << "[saver]\ntitle = \"Packaged\"\n\n[[item]]\ntype = \"text\"\ntext = \"Hello\"\n";
    ShellRun build = Shell("env -u VEXA_SAVER_RUNTIME '" + (root / "bin/vexa").string() + "' build '" + manifest.string() +
                      "' -o '" + (root / "s.scr").string() + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_EQ(Read(root / "s.scr").compare(0, marked.size(), marked), 0);

    ShellRun page = Shell("man -l '" + (root / "share/man/man1/vexa.1.gz").string() + "' | col -b");
    if (page.status == 0) {
        EXPECT_NE(page.out.find("EXIT STATUS"), std::string::npos) << page.out;
    }
    EXPECT_EQ(Shell("bash -n '" + (root / "share/bash-completion/completions/vexa").string() + "'").status, 0);
}

TEST_F(Package, TheDebianPackageHoldsTheSameFilesUnderUsr) {
    if (Shell("command -v cpack && command -v dpkg-deb").status != 0) GTEST_SKIP() << "cpack or dpkg-deb missing";
    ShellRun pack = Shell("cd '" + root.string() + "' && cpack -G DEB --config '" VEXA_BINARY_DIR "/CPackConfig.cmake'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    fs::path deb;
    for (const auto &e : fs::directory_iterator(root))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    // The package is laid out for /usr whatever prefix this build was configured with.
    ShellRun unpack = Shell("dpkg-deb -x '" + deb.string() + "' '" + (root / "x").string() + "'");
    ASSERT_EQ(unpack.status, 0) << unpack.out;
    std::set<std::string> files = Files(root / "x");
    std::set<std::string> expected;
    for (const std::string &f : kInstalled) expected.insert("usr/" + f);
    EXPECT_EQ(files, expected);

    ShellRun control = Shell("dpkg-deb -f '" + deb.string() + "' Package Depends Description");
    ASSERT_EQ(control.status, 0) << control.out;
    for (const char *want : {"Package: vexa", "libsdl2", "libfluidsynth", "runtime and tools for Vexa screen savers"})
        EXPECT_NE(control.out.find(want), std::string::npos) << want << "\n" << control.out;
}

}  // namespace
