// The examples of docs/script-language.md run as written: every ```vexa-script block runs
// through the interpreter on the headless screen and must end with the integer variables
// its "; expect:" line gives (and with the error of an "; expect-error:" line, else normally).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "applet/applet_fixture.h"

namespace vexa::testing {
namespace {

struct Example {
    int line = 0;  // of the opening fence in the document
    std::string text;
    std::vector<std::pair<std::string, long>> expect;
    int error = 0;  // expected final error; 0 means a normal end
    bool haserror = false;
    std::string problem;  // a malformed expect line
};

std::string ReadDocument() {
    std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/docs/script-language.md", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ParseExpect(const std::string &rest, Example *e) {
    std::istringstream words(rest);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        char *end = nullptr;
        const long value = eq == std::string::npos ? 0 : std::strtol(word.c_str() + eq + 1, &end, 10);
        if (eq == std::string::npos || eq == 0 || !end || *end || end == word.c_str() + eq + 1) {
            e->problem = "bad expectation '" + word + "'";
            return;
        }
        e->expect.emplace_back(word.substr(0, eq), value);
    }
}

std::vector<Example> Examples(const std::string &document) {
    std::vector<Example> out;
    std::istringstream in(document);
    std::string line;
    int number = 0;
    Example *open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (!open) {
            if (line == "```vexa-script") {
                out.emplace_back();
                open = &out.back();
                open->line = number;
            }
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            open = nullptr;
            continue;
        }
        open->text += line + "\n";
        const std::string expect = "; expect:", expecterror = "; expect-error:";
        if (line.rfind(expect, 0) == 0) ParseExpect(line.substr(expect.size()), open);
        if (line.rfind(expecterror, 0) == 0) {
            open->haserror = true;
            open->error = std::atoi(line.c_str() + expecterror.size());
        }
    }
    if (open) open->problem = "block is not closed";
    return out;
}

class ScriptLanguageDoc : public AppletTest {
protected:
    // Runs one example; returns what disagrees with its expectations (empty when it holds).
    std::vector<std::string> Check(const Example &e) {
        std::vector<std::string> failures;
        if (!e.problem.empty()) failures.push_back(e.problem);
        if (e.expect.empty()) failures.push_back("no '; expect:' values");
        const Outcome o = Run(e.text);
        if (!o.started) {
            failures.push_back("did not start, error " + std::to_string(o.error));
            return failures;
        }
        if (e.haserror) {
            if (o.error != e.error)
                failures.push_back("error " + std::to_string(o.error) + " on line " + std::to_string(o.errorline) +
                                   ", expected " + std::to_string(e.error));
        } else if (o.result != -1 || (o.error != 0 && o.error != APPLETERR_END)) {
            failures.push_back("did not end normally: result " + std::to_string(o.result) + ", error " +
                               std::to_string(o.error) + " (" + APPLETError(&applet) + ") on line " +
                               std::to_string(o.errorline));
        }
        for (const auto &[name, value] : e.expect) {
            VALUE v{};
            if (!Variable(name.c_str(), &v)) {
                failures.push_back(name + " is not declared");
            } else if (v.type != VALUE_INT) {
                failures.push_back(name + " is not an integer variable");
            } else if (APPLETGetIntFromValue(&v) != value) {
                failures.push_back(name + "=" + std::to_string(APPLETGetIntFromValue(&v)) + ", expected " +
                                   std::to_string(value));
            }
        }
        return failures;
    }
};

TEST_F(ScriptLanguageDoc, EveryExampleEndsWithItsExpectedValues) {
    const std::string document = ReadDocument();
    ASSERT_FALSE(document.empty()) << "docs/script-language.md cannot be read";
    const std::vector<Example> examples = Examples(document);
    ASSERT_GE(examples.size(), 5u) << "the reference lost its examples";
    for (const Example &e : examples) {
        SCOPED_TRACE("example at docs/script-language.md:" + std::to_string(e.line));
        for (const std::string &f : Check(e)) ADD_FAILURE() << f << "\n" << e.text;
    }
}

// The checks catch a wrong example: wrong values, a missing variable, an unexpected error, a
// missing expect line and an expected error that does not happen.
TEST_F(ScriptLanguageDoc, WrongExamplesAreCaught) {
    const char *wrong[] = {
        "```vexa-script\n; expect: i=3\ndeclareint(@i,2)\n```\n",
        "```vexa-script\n; expect: j=2\ndeclareint(@i,2)\n```\n",
        "```vexa-script\n; expect: i=2\ndeclareint(@i,2)\ndiv(1,0)\n```\n",
        "```vexa-script\ndeclareint(@i,2)\n```\n",
        "```vexa-script\n; expect: i=2\n; expect-error: 12\ndeclareint(@i,2)\n```\n",
        "```vexa-script\n; expect: s=0\ndeclarestring($s)\n```\n",
        "```vexa-script\n; expect: i=two\ndeclareint(@i,2)\n```\n",
    };
    for (const char *text : wrong) {
        const std::vector<Example> examples = Examples(text);
        ASSERT_EQ(examples.size(), 1u) << text;
        EXPECT_FALSE(Check(examples[0]).empty()) << text;
    }
    const std::vector<Example> right = Examples("```vexa-script\n; expect: i=2\ndeclareint(@i,2)\n```\n");
    ASSERT_EQ(right.size(), 1u);
    EXPECT_TRUE(Check(right[0]).empty());
}

// Every command of the keyword table has its entry in the reference.
TEST(ScriptLanguageReference, NamesEveryCommand) {
    const std::string document = ReadDocument();
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(functioncount, 102);
    for (int i = 0; i < functioncount; ++i) {
        // Built by appending: GCC 12 at -O2 wrongly warns of overlapping copies (-Wrestrict)
        // in `"`" + std::string(...)`.
        std::string quoted(1, '`');
        quoted += function[i].keyword;
        quoted += '`';
        EXPECT_NE(document.find(quoted), std::string::npos)
            << function[i].keyword << " is missing from docs/script-language.md";
    }
}

}  // namespace
}  // namespace vexa::testing
