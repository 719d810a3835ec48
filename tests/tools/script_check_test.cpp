// `vexa script check`: the problems a script would meet when its lines run, as FILE:LINE: error:
// lines, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CheckRun {
    int status = -1;
    std::string out;
    std::string path;
};

CheckRun Check(const std::string &script) {
    char path[] = "/tmp/vexa-check-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    CheckRun r;
    r.path = path;
    const std::string command = std::string(VEXA_TOOL_PATH) + " script check " + path + " 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) r.out.append(buffer, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    unlink(path);
    return r;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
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
    EXPECT_EQ(lines[0], r.path + ":3: error: text without its closing quote");

    const CheckRun fixed = Check("declareint(@i)\n:top\n@i=add(@i,1)\nif(islessthan(@i,10),:top)\nend()\n");
    EXPECT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_EQ(fixed.out, "");
}

// One faulty line after a valid prefix; the report names that line and the problem.
struct CheckCase {
    const char *program;
    int line;
    const char *message;
};

TEST(ScriptCheck, EachProblemOnItsLine) {
    const CheckCase cases[] = {
        {"add(1 2)\n", 1, "'add' takes 2 arguments, not 1"},
        {"add(1,)\n", 1, "'add' takes 2 arguments, not 1"},
        {"beep(1,2)\n", 1, "'beep' takes 0 to 1 argument, not 2"},
        {"add(,1)\n", 1, "empty argument"},
        {"add(1,2\n", 1, "the line ends inside the arguments of 'add'"},
        {"\n\nfrobnicate(1)\n", 3, "unknown command 'frobnicate'"},
        {"(1)\n", 1, "unknown command ''"},
        {"beep\n", 1, "'beep' is no call: '(' missing"},
        {"declareint(@x)\n@x\n", 2, "assignment without '='"},
        {"declareint(@x)\n@x=\"t\"\n", 2, "'=' assigns integers only, not a text"},
        {"@y=1\n", 1, "assignment to undeclared variable 'y'"},
        {"inc(@nope)\n", 1, "variable 'nope' is declared nowhere"},
        {"print($_own)\n", 1, "variable '_own' is declared nowhere"},
        {"goto(:there)\n:here\n", 1, "jump to undeclared label ':there'"},
        {"goto(1)\n", 1, "argument 1 of 'goto' must be a label (:name), not an integer"},
        {"declareint(@x)\nstrcpy(@x,\"a\")\n", 2,
         "argument 1 of 'strcpy' must be a text variable ($name), not an integer variable"},
        {"add(\"1\",2)\n", 1, "argument 1 of 'add' must be an integer, not a text"},
        {"add(1,add(2))\n", 1, "'add' takes 2 arguments, not 1"},
        {":loop\n:loop2\n", 2,
         "label 'loop2' repeats the key 'loop' of the label on line 1 (labels count by their first four bytes; "
         "the script cannot start)"},
        {":\n", 1, "label without a name (the script cannot start)"},
        {"declareint(@count)\ndeclareint(@counter)\n", 2,
         "variable names 'counter' and 'count' (line 1) collide: both are the key 'coun'"},
        {"declareint(@x)\ndeclareint(@x)\n", 2, "variable 'x' is declared again (first on line 1)"},
        // A 2049-byte line runs as two lines; the second, "x", is no call. Both are file line 1.
        {nullptr, 1, "'x' is no call: '(' missing"},
    };
    for (const CheckCase &c : cases) {
        const std::string program = c.program ? c.program : "beep()" + std::string(2042, ' ') + "x\n";
        const CheckRun r = Check(program);
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.out, r.path + ":" + std::to_string(c.line) + ": error: " + c.message + "\n") << program;
    }
}

TEST(ScriptCheck, AnUnreadableFileIsAnError) {
    std::string out;
    FILE *p = popen((std::string(VEXA_TOOL_PATH) + " script check /nonexistent/x.vs 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("/nonexistent/x.vs: no such file"), std::string::npos) << out;
}

}  // namespace
