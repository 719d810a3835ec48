// `vexa render --trace`: the events of a show, one JSON object a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "saverfile/saver_fixture.h"
#include "support/test_files.h"

namespace {

// Renders a small saver through the command line tool and searches the trace it leaves for the
// events expected. The saver holds one wave and one script that fails, so a single run yields
// item, sound, script and end events. The trace is read back only after the tool has exited with
// 0.
std::string ReadAll(const std::string &path) { return vexa::test::ReadFile(path); }

TEST(RenderTrace, ItemsCyclesScriptsSoundsAndTheEnd) {
    saverfixture::SaverFile file;
    // A tenth of a second of 8-bit mono wave: the 16-byte format record, then the samples.
    SAVERBYTES wave = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    // 800 samples at 8000 a second last 0.1 s, so the sound also ends within the 0.3 s rendered.
    wave.resize(16 + 800, 0x80);
    file.AddSound(KIND_WAVE, wave);
    file.AddApplet({}, {}, "declareint(@x)\n@x=div(1,0)\n", false);
    std::string saver = saverfixture::WriteFile("trace.scr", file.Bytes());
    std::string trace = saver + ".jsonl";
    std::string command = std::string(VEXA_TOOL_PATH) + " render " + saver + " --out " + saver + ".png --seconds 0.3 --trace " +
                          trace + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string text = ReadAll(trace);
    EXPECT_NE(text.find(R"("event": "item", "index": 1, "tag": "SOND")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("event": "sound", "action": "start", "kind": "wave")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("event": "sound", "action": "end", "kind": "wave")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("event": "script", "result": 12, "error": 12, "line": 2, "text": "Attempt to divide by zero")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"t": 300, "event": "end", "code": 1})"), std::string::npos) << text;
}

}  // namespace
