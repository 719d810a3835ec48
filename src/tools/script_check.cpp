// `vexa script check FILE`: finds, without running anything, what would fail when the lines of
// a script run, with the code and text the run would end with. Lines are split and cleaned by
// the interpreter's own text functions, tokens are read as the evaluator reads them, and every
// call is checked against the keyword table's declarations (counts, argument kinds and what the
// command does with each), so the checker keeps no second copy of what a command accepts.
//
// What only the run can know stays unsaid: values (a picture number, a divisor), the stack
// (return and while without their partners), and the order in which lines run: a variable
// counts as declared when some line declares it, and a conditional jump is taken unless its
// condition is the number 0.
#include "tools/script_check.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "applet/applet.h"
#include "tools/manifest_text.h"

namespace vexa::tools {
namespace {

// What an argument token leaves in the result register.
enum class Kind { Integer, Text, IntRef, TextRef, ArrayRef, LabelRef, Call };

// What a declared name holds, by its key (keys carry no sigil).
enum class Holds { Integer, Text, Array, Predefined };

// A printable form of script bytes for messages.
std::string Shown(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == APPLETENDMARK) continue;
        if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The key of a reference token's name, as the evaluator makes it: the first four bytes.
DWORD KeyOf(const std::string &name) { return APPLETMakeVariableName(name.c_str()); }

struct Line {
    int fileline;       // 1-based line of the file this program line comes from
    std::string clean;  // the cleaned line
};

struct Argument {
    Kind kind;
    std::string name;  // of a reference
    bool zero;         // a number token that reads as 0
};

struct Declaration {
    Holds holds;
    std::string name;
    int fileline;
};

// The error a line ends with: the run's code and a word on the cause.
struct Failure {
    int code = 0;
    std::string detail;
};

class Checker {
public:
    explicit Checker(const std::string &text) { Split(text); }

    std::vector<ScriptProblem> Run() {
        CollectLabels();
        for (const Line &line : lines_) CollectDeclarations(line);
        for (const Line &line : lines_) CheckLine(line);
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const ScriptProblem &a, const ScriptProblem &b) { return a.line < b.line; });
        return problems_;
    }

private:
    std::vector<Line> lines_;
    std::vector<ScriptProblem> problems_;
    std::map<DWORD, int> labels_;  // key -> file line of its label line
    std::map<DWORD, Declaration> declared_;
    std::map<const Line *, int> repeats_;  // declaration lines whose key was declared before

    void Report(int line, int code, const std::string &detail) {
        const int index = code >= 0 && code <= 17 ? code : -1;
        const std::string text = index >= 0 ? errortext[index] : "Unknown error";
        problems_.push_back({line, std::to_string(code) + " " + text + ": " + detail});
    }

    // The program lines as the interpreter reads them: up to the first zero byte, cut at 2048
    // bytes, a final line feed making no empty line.
    void Split(const std::string &text) {
        std::string program = text.substr(0, text.find('\0'));
        program.push_back('\0');
        static char raw[APPLETLINELENGTH + 1];
        static char clean[APPLETLINELENGTH + 1];
        int fileline = 1;
        const char *p = program.c_str();
        while (true) {
            const char *start = p;
            p = APPLETGetLine(raw, p);
            if (!p) break;
            APPLETCleanLine(clean, raw);
            lines_.push_back({fileline, clean});
            if (p > start && p[-1] == '\n') ++fileline;
        }
    }

    // The label table the script starts with; a label it cannot take keeps it from starting.
    void CollectLabels() {
        for (const Line &line : lines_) {
            if (line.clean.empty() || line.clean[0] != ':') continue;
            const std::string name = line.clean.substr(1);
            const DWORD key = KeyOf(name);
            if (!key) {
                Report(line.fileline, APPLETERR_VALUE, "label without a name (the script cannot start)");
                continue;
            }
            auto [at, added] = labels_.emplace(key, line.fileline);
            if (!added)
                Report(line.fileline, APPLETERR_LABELDECLARED,
                       "label '" + Shown(name) + "' repeats the key '" + Shown(KeyText(key)) + "' of the label on line " +
                           std::to_string(at->second) + " (labels count by their first four bytes; the script cannot start)");
        }
    }

    // Declarations anywhere in the program. The predefined texts come first; a declaration of
    // a key declared before fails when it runs.
    void CollectDeclarations(const Line &line) {
        if (declared_.empty()) {
            declared_.emplace(KeyOf("_OWN"), Declaration{Holds::Predefined, "_OWN", 0});
            declared_.emplace(KeyOf("_ORG"), Declaration{Holds::Predefined, "_ORG", 0});
        }
        static const struct {
            const char *keyword;
            char sigil;
            Holds holds;
        } declarers[] = {{"declareint", '@', Holds::Integer},
                         {"declarestring", '$', Holds::Text},
                         {"declarearray", '&', Holds::Array}};
        const std::string &c = line.clean;
        for (const auto &d : declarers) {
            const size_t n = std::strlen(d.keyword);
            if (c.size() <= n + 1 || strncasecmp(c.c_str(), d.keyword, n) != 0 || c[n] != '(' || c[n + 1] != d.sigil)
                continue;
            const size_t end = c.find_first_of(",)", n + 2);
            const std::string name = c.substr(n + 2, end == std::string::npos ? std::string::npos : end - n - 2);
            const DWORD key = KeyOf(name);
            if (!key) continue;  // reported where the line is checked
            auto [at, added] = declared_.emplace(key, Declaration{d.holds, name, line.fileline});
            if (!added) repeats_[&line] = at->second.fileline;
        }
    }

    const Declaration *Declared(const std::string &name) const {
        auto at = declared_.find(KeyOf(name));
        return at == declared_.end() ? nullptr : &at->second;
    }

    void CheckLine(const Line &line) {
        const std::string &c = line.clean;
        if (c.empty() || c[0] == ':') return;
        std::vector<char> buffer(c.begin(), c.end());
        buffer.push_back('\0');
        char *text = buffer.data();
        Failure failure;
        if (c[0] == '@') {
            Assignment(line, text, &failure);
        } else {
            Argument result;
            Expression(line, text, &result, &failure);
        }
        if (failure.code == 0) return;
        Report(line.fileline, failure.code, failure.detail);
    }

    // "@name=expression": the expression, then the store into an integer variable.
    void Assignment(const Line &line, char *text, Failure *failure) {
        char *equals = std::strchr(text, '=');
        if (!equals) {
            *failure = {APPLETERR_SYNTAX, "assignment without '='"};
            return;
        }
        const std::string name(text + 1, equals);
        Argument value;
        if (!Expression(line, equals + 1, &value, failure)) return;
        if (value.kind == Kind::IntRef) {
            const Declaration *source = Declared(value.name);
            if (!source) {
                *failure = {APPLETERR_NOVARIABLE, "variable '" + Shown(value.name) + "' is declared nowhere"};
                return;
            }
            if (source->holds != Holds::Integer) {
                *failure = {APPLETERR_ASSIGNMENT, "'" + Shown(value.name) + "' is no integer variable"};
                return;
            }
        }
        const Declaration *target = Declared(name.substr(0, 4));
        if (!target || !KeyOf(name.substr(0, 4))) {
            *failure = {APPLETERR_NOVARIABLE, "assignment to undeclared variable '" + Shown(name) + "'"};
            return;
        }
        if (target->holds != Holds::Integer) {
            *failure = {APPLETERR_ASSIGNMENT, "'=' assigns integers only; '" + Shown(name) + "' is not an integer variable"};
            return;
        }
        if (value.kind != Kind::Integer && value.kind != Kind::Call && value.kind != Kind::IntRef)
            *failure = {APPLETERR_ASSIGNMENT, "'=' assigns integers only, not " + std::string(KindName(value.kind))};
    }

    static const char *KindName(Kind kind) {
        switch (kind) {
            case Kind::Text:
                return "a text";
            case Kind::TextRef:
                return "a text variable";
            case Kind::ArrayRef:
                return "an array";
            case Kind::LabelRef:
                return "a label";
            case Kind::IntRef:
                return "an integer variable";
            default:
                return "an integer";
        }
    }

    // Reads one token as the evaluator does. Returns the position after it, or null with the
    // failure that stops the line.
    char *Expression(const Line &line, char *position, Argument *result, Failure *failure) {
        const char first = *position;
        result->name.clear();
        result->zero = false;
        if (first == '"') {
            char *end = std::strchr(position + 1, APPLETENDMARK);
            if (!end) {
                *failure = {APPLETERR_SYNTAX, "text without its closing quote"};
                return nullptr;
            }
            result->kind = Kind::Text;
            return end + 1;
        }
        if (first == '$' || first == '&' || first == ':' || first == '@') {
            char *stop = position;
            while (*stop != 0 && *stop != ',' && *stop != ')') ++stop;
            result->name.assign(position + 1, stop);
            result->kind = first == '$'   ? Kind::TextRef
                           : first == '&' ? Kind::ArrayRef
                           : first == ':' ? Kind::LabelRef
                                          : Kind::IntRef;
            return stop;
        }
        if (first == '-' || (first >= '0' && first <= '9')) {
            char *stop = position;
            while (*stop != 0 && *stop != ',' && *stop != ')') ++stop;
            result->kind = Kind::Integer;
            result->zero = std::strtol(position, nullptr, 10) == 0;
            return stop;
        }
        return Call(line, position, result, failure);
    }

    char *Call(const Line &line, char *position, Argument *result, Failure *failure) {
        char *open = position;
        while (*open != 0 && *open != '(' && open - position < APPLETLINELENGTH) ++open;
        if (*open != '(') {
            *failure = {APPLETERR_SYNTAX, "'" + Shown(std::string(position)) + "' is no call: '(' missing"};
            return nullptr;
        }
        const std::string name(position, open);
        char *at = open + 1;
        std::vector<Argument> arguments;
        while (*at != ')') {
            if (*at == 0) {
                *failure = {APPLETERR_SYNTAX, "the line ends inside the arguments of '" + Shown(name) + "'"};
                return nullptr;
            }
            Argument a;
            char *next = Expression(line, at, &a, failure);
            if (!next) return nullptr;
            at = next;
            arguments.push_back(a);
            if (*at == 0) {
                *failure = {APPLETERR_SYNTAX, "the line ends inside the arguments of '" + Shown(name) + "'"};
                return nullptr;
            }
            if (*at == ',') ++at;
        }
        const APPLETFUNCTION *entry = APPLETFindFunction(name.c_str());
        if (!entry) {
            *failure = {APPLETERR_NOFUNCTION, "unknown command '" + Shown(name) + "'"};
            return nullptr;
        }
        if (!Command(line, entry, name, arguments, failure)) return nullptr;
        result->kind = Kind::Call;
        return at + 1;
    }

    // One command's work on its arguments, as its declaration describes it; false with the
    // failure the command ends with.
    bool Command(const Line &line, const APPLETFUNCTION *entry, const std::string &name,
                 const std::vector<Argument> &arguments, Failure *failure) {
        int minimum = 0, maximum = 0;
        APPLETArgumentCounts(entry, &minimum, &maximum);
        const int count = static_cast<int>(arguments.size());
        if (count < minimum || count > maximum) {
            // Appended piece by piece: GCC 12 sees a false overlap in one long concatenation.
            std::string detail = "'";
            detail += Shown(name);
            detail += "' takes ";
            detail += std::to_string(minimum);
            if (minimum != maximum) {
                detail += " to ";
                detail += std::to_string(maximum);
            }
            detail += maximum == 1 ? " argument, not " : " arguments, not ";
            detail += std::to_string(count);
            *failure = {APPLETERR_ARGUMENTCOUNT, detail};
            return false;
        }
        // The decoding of every argument in order; a later failure replaces an earlier one, and
        // a variable looked up after a failure is not found, as in the run.
        Failure f;
        for (int i = 0; i < count; ++i) Decode(name, i, entry->arguments[i], arguments[i], &f);
        // Then the work on the names.
        for (int i = 0; i < count; ++i) Work(line, name, i, entry->arguments[i], arguments, &f);
        if (f.code == 0) return true;
        *failure = f;
        return false;
    }

    static std::string Place(const std::string &command, int index) {
        return "argument " + std::to_string(index + 1) + " of '" + Shown(command) + "'";
    }

    void Decode(const std::string &command, int index, char letter, const Argument &a, Failure *f) {
        const char wanted = static_cast<char>(letter & ~0x20);
        const std::string place = Place(command, index);
        auto wrong = [&](const char *what) {
            *f = {APPLETERR_VALUE, place + " must be " + what + ", not " + KindName(a.kind)};
        };
        auto lookup = [&](bool text) {
            const Declaration *d = Declared(a.name);
            if (f->code != 0 || !d || !KeyOf(a.name)) {
                *f = {APPLETERR_NOVARIABLE, "variable '" + Shown(a.name) + "' is declared nowhere"};
                return;
            }
            const bool fits = text ? (d->holds == Holds::Text || d->holds == Holds::Predefined) : d->holds == Holds::Integer;
            if (!fits) *f = {APPLETERR_VALUE, place + ": '" + Shown(a.name) + "' is no " + (text ? "text" : "integer") + " variable"};
        };
        switch (wanted) {
            case 'I':
            case 'P':
            case 'Z':
                if (a.kind == Kind::IntRef)
                    lookup(false);
                else if (a.kind != Kind::Integer && a.kind != Kind::Call)
                    wrong("an integer");
                break;
            case 'T':
                if (a.kind == Kind::TextRef)
                    lookup(true);
                else if (a.kind != Kind::Text)
                    wrong("a text");
                break;
            case 'V':
                if (a.kind == Kind::IntRef)
                    lookup(false);
                else if (a.kind == Kind::TextRef)
                    lookup(true);
                else if (a.kind == Kind::ArrayRef || a.kind == Kind::LabelRef)
                    wrong("a text or an integer");
                break;
            case 'N':
            case 'W':
                if (a.kind != Kind::IntRef) wrong("an integer variable (@name)");
                break;
            case 'S':
            case 'D':
                if (a.kind != Kind::TextRef) wrong("a text variable ($name)");
                break;
            case 'R':
            case 'A':
                if (a.kind != Kind::ArrayRef) wrong("an array (&name)");
                break;
            case 'L':
            case 'J':
                if (a.kind != Kind::LabelRef) wrong("a label (:name)");
                break;
            default:
                break;
        }
    }

    void Work(const Line &line, const std::string &command, int index, char letter,
              const std::vector<Argument> &arguments, Failure *f) {
        const Argument &a = arguments[static_cast<size_t>(index)];
        const char wanted = static_cast<char>(letter & ~0x20);
        const DWORD key = KeyOf(a.name);
        const Declaration *d = Declared(a.name);
        switch (wanted) {
            case 'N':
            case 'S':
            case 'R':
                if (f->code != 0) return;
                if (!key) {
                    *f = {APPLETERR_VALUE, Place(command, index) + " is a variable without a name"};
                } else if (repeats_.count(&line)) {
                    const Declaration &first = *Declared(a.name);
                    const std::string where = "line " + std::to_string(repeats_.at(&line));
                    *f = {APPLETERR_VARIABLEDECLARED,
                          first.name == a.name
                              ? "variable '" + Shown(a.name) + "' is declared again (first on " + where + ")"
                              : "variable '" + Shown(a.name) + "' is '" + Shown(first.name) + "' (" + where +
                                    "): names count by their first four bytes, '" + Shown(KeyText(key)) + "'"};
                } else if (d && d->holds == Holds::Predefined) {
                    *f = {APPLETERR_VARIABLEDECLARED, "'" + Shown(a.name) + "' is a predefined text"};
                }
                return;
            case 'W':
            case 'D': {
                // Written when declared; another kind refuses it.
                if (f->code != 0 || !d) return;
                const bool fits = wanted == 'W' ? d->holds == Holds::Integer : d->holds == Holds::Text;
                if (!fits)
                    *f = {APPLETERR_ASSIGNMENT, "'" + Shown(a.name) + "' is no " +
                                                    (wanted == 'W' ? "integer" : "text") + " variable"};
                return;
            }
            case 'A':
                if (f->code != 0 || !d || !key) {
                    *f = {APPLETERR_NOVARIABLE, "array '" + Shown(a.name) + "' is declared nowhere"};
                } else if (d->holds != Holds::Array) {
                    *f = {APPLETERR_VALUE, "'" + Shown(a.name) + "' is no array"};
                }
                return;
            case 'P': {
                // A number that cannot be read is 0, and no object has that number.
                Failure unreadable;
                Decode(command, index, 'I', a, &unreadable);
                if (unreadable.code != 0)
                    *f = {APPLETERR_NOOBJECT, Place(command, index) + " cannot be read, so it names no object: " +
                                                  unreadable.detail};
                return;
            }
            case 'Z': {
                Failure unreadable;
                Decode(command, index, 'I', a, &unreadable);
                if (unreadable.code != 0 || (a.kind == Kind::Integer && a.zero))
                    *f = {APPLETERR_DIVIDEBYZERO, Place(command, index) + (unreadable.code != 0 ? " cannot be read, so it is 0" : " is 0")};
                return;
            }
            case 'J':
                // Not taken when its condition is the number 0, or cannot be read (it reads as 0).
                if (index > 0) {
                    const Argument &condition = arguments[static_cast<size_t>(index) - 1];
                    Failure unreadable;
                    Decode(command, index - 1, 'I', condition, &unreadable);
                    if (unreadable.code != 0 || (condition.kind == Kind::Integer && condition.zero)) return;
                }
                [[fallthrough]];
            case 'L':
                // A jump after a failure finds no label.
                if (a.kind != Kind::LabelRef)
                    *f = {APPLETERR_NOLABEL, Place(command, index) + " must be a label (:name), not " + KindName(a.kind)};
                else if (f->code != 0 || !labels_.count(key))
                    *f = {APPLETERR_NOLABEL, "jump to undeclared label ':" + Shown(a.name) + "'"};
                return;
            default:
                return;
        }
    }
};

}  // namespace

std::vector<ScriptProblem> CheckScript(const std::string &text) { return Checker(text).Run(); }

}  // namespace vexa::tools
