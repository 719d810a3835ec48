// `vexa script check`: the problems a script would meet when its lines run, as FILE:LINE: error:
// lines, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

// Runs the tool's script check as a separate process on throwaway script files and compares its
// report and exit status with what is expected. Check writes the script, runs the tool and returns
// a CheckRun; Lines splits a report so that its problems can be counted. Status 0 goes with an
// empty report and status 1 with at least one problem. The report names the script by its path,
// which differs from run to run, so the path travels with the result and the expected lines are
// built from it.
struct CheckRun {
    int status = -1;
    std::string out;
    std::string path;
};

CheckRun Check(const std::string &script) {
    // mkstemp overwrites the six X's in place, so the path has to be a writable array.
    char path[] = "/tmp/vexa-check-XXXXXX";
    const int fd = mkstemp(path);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // CheckRun cannot do.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    // Closed before the tool starts; the file has to stay on disk until RunTool is back, hence the
    // unlink after it.
    close(fd);
    CheckRun r;
    r.path = path;
    const vexa::test::ToolResult run = vexa::test::RunTool(std::string("script check ") + path);
    r.out = run.out;
    r.status = run.status;
    unlink(path);
    return r;
}

// Splits at line feeds. A final line feed adds no empty entry: "a\nb\n" and "a\nb" both give two
// lines, and an empty text gives none, so the size is the number of reported problems.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; the end of the text then closes it, and start
        // moves past the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(ScriptCheck, ACleanScriptPasses) {
    const CheckRun r = Check(
        "; counts to ten\n"
        "declareint(@i)\n"
        "declarestring($s, \"a;b is cut; \\059 is not\")\n"
        ":top\n"
        "@i = add( @i , 1 )\n"
        "if(ISLESSTHAN(@i,10),:top)\n"
        "strcat($s,$_OWN)\n"
        "gosub(:sub)\n"
        "end()\n"
        ":sub\n"
        "return()\n");
    // The semicolon inside the text starts a comment, so that line has no closing quote.
    ASSERT_EQ(r.status, 1) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0], r.path + ":3: error: 5 Syntax error: text without its closing quote");

    const CheckRun fixed = Check("declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i,10),:top)\nend()\n");
    EXPECT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_EQ(fixed.out, "");
}

// One faulty line after a valid prefix; the report names that line and the problem.
struct CheckCase {
    // A null pointer stands for the overlong line, which the loop builds.
    const char *program;
    int line;
    // Everything after "error: ", starting with the error's number; compared whole, not searched
    // for.
    const char *message;
};

// Lines that run cleanly are not reported: writes to names nobody declared go nowhere, a jump
// whose condition is 0 is not taken, and four-byte names are one variable.
TEST(ScriptCheck, WhatRunsCleanlyIsNotReported) {
    // In the last program "count" and "Count" differ within their first four bytes, so the second
    // declaration repeats nothing, while "counter" shares "coun" with the first and needs no
    // declaration of its own.
    const char *const programs[] = {
        "inc(@nope)\ndec(@nope,2)\n",
        "strcpy($nope,\"a\")\nstrfromint($nope,3)\n",
        "getpicturedimensions(32512,@w,@h,@b)\n",
        "if(0,:missing)\n",
        "declareint(@count,5)\ndeclareint(@Count,1)\ninc(@counter,2)\n",
    };
    for (const char *program : programs) {
        const CheckRun r = Check(program);
        EXPECT_EQ(r.status, 0) << program << r.out;
        EXPECT_EQ(r.out, "") << program;
    }
}

TEST(ScriptCheck, EachProblemOnItsLine) {
    const CheckCase cases[] = {
        {"add(1 2)\n", 1, "11 Incorrect number of arguments: 'add' takes 2 arguments, not 1"},
        {"add(1,)\n", 1, "11 Incorrect number of arguments: 'add' takes 2 arguments, not 1"},
        {"beep(1,2)\n", 1, "11 Incorrect number of arguments: 'beep' takes 0 to 1 argument, not 2"},
        // Commands whose work goes on after a wrong count still end the line with code 11.
        {"do(1)\n", 1, "11 Incorrect number of arguments: 'do' takes 0 arguments, not 1"},
        {"return(1)\n", 1, "11 Incorrect number of arguments: 'return' takes 0 arguments, not 1"},
        {"declareint(@t)\n@t=getsystemtime(1)\n", 2,
         "11 Incorrect number of arguments: 'getsystemtime' takes 0 arguments, not 1"},
        {"add(,1)\n", 1, "5 Syntax error: ',1)' is no call: '(' missing"},
        {"add(1,2\n", 1, "5 Syntax error: the line ends inside the arguments of 'add'"},
        {"\n\nfrobnicate(1)\n", 3, "8 No function by that name: unknown command 'frobnicate'"},
        {"(1)\n", 1, "8 No function by that name: unknown command ''"},
        {"beep\n", 1, "5 Syntax error: 'beep' is no call: '(' missing"},
        {"declareint(@x)\n@x\n", 2, "5 Syntax error: assignment without '='"},
        {"declareint(@x)\n@x=\"t\"\n", 2, "10 Invalid assignment: '=' assigns integers only, not a text"},
        {"@y=1\n", 1, "9 Variable not declared: assignment to undeclared variable 'y'"},
        {"add(@nope,1)\n", 1, "9 Variable not declared: variable 'nope' is declared nowhere"},
        {"print($_own)\n", 1, "9 Variable not declared: variable '_own' is declared nowhere"},
        {"goto(:there)\n:here\n", 1, "14 Label not declared: jump to undeclared label ':there'"},
        {"if(1,:there)\n", 1, "14 Label not declared: jump to undeclared label ':there'"},
        {"goto(1)\n", 1, "14 Label not declared: argument 1 of 'goto' must be a label (:name), not an integer"},
        {"declareint(@x)\nstrcpy(@x,\"a\")\n", 2,
         "4 Inappropriate value: argument 1 of 'strcpy' must be a text variable ($name), not an integer variable"},
        {"declareint(@x)\nstrcpy($x,\"a\")\n", 2, "10 Invalid assignment: 'x' is no text variable"},
        {"add(\"1\",2)\n", 1, "4 Inappropriate value: argument 1 of 'add' must be an integer, not a text"},
        {"add(1,add(2))\n", 1, "11 Incorrect number of arguments: 'add' takes 2 arguments, not 1"},
        {"div(1,0)\n", 1, "12 Attempt to divide by zero: argument 2 of 'div' is 0"},
        {":loop\n:loop2\n", 2,
         "13 Label previously declared: label 'loop2' repeats the key 'loop' of the label on line 1 (labels count "
         "by their first four bytes; the script cannot start)"},
        {":\n", 1, "4 Inappropriate value: label without a name (the script cannot start)"},
        {"declareint(@count)\ndeclareint(@counter)\n", 2,
         "3 Variable previously declared: variable 'counter' is 'count' (line 1): names count by their first four "
         "bytes, 'coun'"},
        {"declareint(@x)\ndeclareint(@x)\n", 2, "3 Variable previously declared: variable 'x' is declared again (first on line 1)"},
        // A 2049-byte line runs as two lines; the second, "x", is no call. Both are file line 1.
        {nullptr, 1, "5 Syntax error: 'x' is no call: '(' missing"},
    };
    for (const CheckCase &c : cases) {
        // "beep()" is 6 bytes, and 6 + 2042 spaces + "x" make 2049, so the "x" is the one byte
        // that falls into the second piece.
        const std::string program = c.program ? c.program : "beep()" + std::string(2042, ' ') + "x\n";
        const CheckRun r = Check(program);
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.out, r.path + ":" + std::to_string(c.line) + ": error: " + c.message + "\n") << program;
    }
}

// Check always creates its file, so this calls the tool directly. The status is 1, as for a script
// with problems; only the message tells the two apart.
TEST(ScriptCheck, AnUnreadableFileIsAnError) {
    const vexa::test::ToolResult r = vexa::test::RunTool("script check /nonexistent/x.vs");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("/nonexistent/x.vs: no such file"), std::string::npos) << r.out;
}

}  // namespace
