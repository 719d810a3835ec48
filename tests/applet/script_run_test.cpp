// `vexa script run`: the outcome of a script file as JSON, and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Puts a script in a temporary file, runs the tool on it through the shell and checks the exit
// status and the printed text. The tests go through RunTool, and nothing carries over from one run
// to the next. Here status 0 means a normal end, 1 a script that did not start or stopped on an
// error, and 3 one cut off by the step limit. RunTool itself gives -1 when the command could not
// be launched or did not exit normally.
struct ToolRun {
    int status;
    std::string out;
};

ToolRun RunTool(const std::string &script, const std::string &extra) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array.
    char path[] = "/tmp/vexa-script-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    const std::string command = std::string(VEXA_TOOL_PATH) + " script run " + path + " " + extra + " 2>&1";
    ToolRun r{-1, ""};
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) r.out.append(buffer, n);
        // pclose waits for the command to exit, so the script file is no longer needed when it is
        // unlinked below.
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    unlink(path);
    return r;
}

TEST(ScriptRunTool, ReportsOutcomeAndVariables) {
    // The script's \034 is a decimal code: 34 is the double quote, which the JSON must then
    // escape, where octal would give 28. Array indexes start at 0, so setting element 1 of two
    // leaves [0, 7].
    ToolRun r = RunTool(
        "declareint(@i)\ndeclarestring($s,\"a\\034b\")\ndeclarearray(&a,2)\nsetarrayvalue(&a,1,7)\n"
        ":top\n@i=add(@i,1)\nif(islessthan(@i,10),:top)\nend()\n",
        "--json");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"started\": true, \"result\": -1, \"error\": -1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"i\", \"kind\": \"int\", \"value\": 10}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"s\", \"kind\": \"text\", \"text\": \"a\\\"b\"}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"a\", \"kind\": \"array\", \"elements\": [0, 7]}"), std::string::npos) << r.out;

    r = RunTool("div(1,0)\n", "--json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error\": 12, \"errortext\": \"Attempt to divide by zero\", \"errorline\": 1"),
              std::string::npos)
        << r.out;

    r = RunTool(":loop\n:loop2\n", "--json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"started\": false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Label previously declared"), std::string::npos) << r.out;

    // This script never ends by itself; only the step limit stops it, after exactly 50 steps.
    r = RunTool(":top\ngoto(:top)\n", "--max-steps 50 --json");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("\"steps\": 50"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A normal end is no error; lines count from 1; texts come out as UTF-8; the stack cap is said.
TEST(ScriptRunTool, SaysHowTheRunEndedInTheUsersTerms) {
    // end() leaves error -1, as the JSON above shows, and the plain report must not print that as
    // an unknown error.
    ToolRun r = RunTool("declareint(@i)\nend()\n", "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ended: by end()"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unknown error"), std::string::npos) << r.out;
    r = RunTool("declareint(@i)\n", "--json");
    EXPECT_NE(r.out.find("\"errortext\": \"\", \"errorline\": 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"outcome\": \"ended\""), std::string::npos) << r.out;

    r = RunTool("declareint(@i)\n@i=1\ndiv(1,0)\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error: 12 Attempt to divide by zero\nerrorline: 3\n"), std::string::npos) << r.out;

    // Code page 1252 byte 0x80 is the euro sign, 0xE9 e acute.
    r = RunTool("declarestring($s,\"\x80 caf\xE9\")\nend()\n", "--json");
    // The space after \xAC also ends the hex escape; without it the c, a and f would be read as
    // further hex digits.
    EXPECT_NE(r.out.find("\"text\": \"\xE2\x82\xAC caf\xC3\xA9\""), std::string::npos) << r.out;

    r = RunTool("end()\n", "--stack 2000000");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("holds at most 1048576 values"), std::string::npos) << r.out;
}

}  // namespace
