// The tools reach the platform through its one public header: no file of src/tools includes
// another header of src/platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/test_files.h"

namespace {

TEST(ToolsPlatformHeader, OnlyThePublicHeaderIsIncluded) {
    const std::regex include(R"re(#include\s+"(platform/[^"]+)")re");
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(VEXA_SOURCE_DIR) + "/src/tools")) {
        const std::string text = vexa::test::ReadFile(entry.path());
        ++files;
        for (std::sregex_iterator i(text.begin(), text.end(), include), end; i != end; ++i)
            EXPECT_EQ((*i)[1].str(), "platform/runtime.h") << entry.path().filename().string();
    }
    EXPECT_GT(files, 10) << "src/tools was read";
}

}  // namespace
