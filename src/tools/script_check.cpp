// `vexa script check FILE`: finds, without running anything, what would fail when the lines of
// a script run. Lines are split and cleaned by the interpreter's own text functions, and every
// call is checked against the keyword table's declarations (counts and argument kinds), so the
// checker keeps no second copy of what a command accepts.
#include "tools/script_check.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "applet/applet.h"
#include "tools/manifest_text.h"

namespace vexa::tools {
namespace {

// What an argument expression leaves in the result register.
enum class Kind { Nothing, Integer, Text, IntRef, TextRef, ArrayRef, LabelRef, Call };

// A printable form of script bytes for messages.
std::string Shown(const std::string &bytes) {
    std::string out;
    // The bytes are taken as unsigned so that those from 0x80 up stay positive: 0xE9 is shown as
    // \xe9, where a signed char would be widened to a negative number and print as ffffffe9.
    for (unsigned char c : bytes) {
        // The mark is what Expression looks for as the end of a quoted text, so it is left out of
        // messages.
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

// One program line. Several of these can share a fileline, because an overlong line of the file is
// cut into pieces.
struct Line {
    int fileline;       // 1-based line of the file this program line comes from
    std::string clean;  // the cleaned line
};

// One mention of a variable in an expression or as the target of an assignment, kept for the key
// comparison in CheckKeys.
struct Use {
    char sigil;  // '@', '$', '&' or ':'
    std::string name;
    int fileline;
};

struct Declaration {
    char sigil;
    std::string name;
    int fileline;
};

// Checks one script in several passes over lines_, which the constructor fills. Labels and
// declarations are collected from the whole program before any line is checked, so a line may
// refer to something that stands further down. CheckLine hands each line to Expression, which
// calls itself for nested calls and has CheckArgument compare each argument with the keyword
// table. Problems gather in problems_ and do not stop the later lines from being checked.
class Checker {
public:
    explicit Checker(const std::string &text) { Split(text); }

    // The order matters: CheckLine looks names up in labels_ and declared_, and CheckKeys needs
    // the uses_ that CheckLine records. The passes report out of line order, so the list is sorted
    // at the end; the stable sort keeps problems of the same line in the order they were found.
    std::vector<ScriptProblem> Run() {
        CollectLabels();
        for (const Line &line : lines_) CollectDeclarations(line);
        for (const Line &line : lines_) CheckLine(line);
        CheckKeys();
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const ScriptProblem &a, const ScriptProblem &b) { return a.line < b.line; });
        return problems_;
    }

private:
    std::vector<Line> lines_;
    std::vector<ScriptProblem> problems_;
    std::map<DWORD, int> labels_;  // key -> file line of its label line
    // Keyed by the four-byte key and not by the name, so two names with the same key share one
    // entry, and the first declaration keeps it.
    std::map<DWORD, Declaration> declared_;
    std::vector<Use> uses_;
    bool reported_ = false;  // the line being checked has its problem already

    void Report(int line, const std::string &message) {
        problems_.push_back({line, message});
        reported_ = true;
    }

    // The program lines as the interpreter reads them: up to the first zero byte, cut at 2048
    // bytes, a final line feed making no empty line.
    void Split(const std::string &text) {
        // Without a zero byte, find returns npos and substr takes the whole text.
        std::string program = text.substr(0, text.find('\0'));
        program.push_back('\0');
        // Both buffers are used again for every line; the cleaned text is copied into lines_
        // before the next round overwrites it.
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

    void CollectLabels() {
        for (const Line &line : lines_) {
            if (line.clean.empty() || line.clean[0] != ':') continue;
            const std::string name = line.clean.substr(1);
            const DWORD key = APPLETMakeVariableName(name.c_str());
            // A key of 0 stands for a name that is empty. It is kept out of labels_, so a jump to
            // a bare ':' finds no label.
            if (!key) {
                Report(line.fileline, "label without a name (the script cannot start)");
                continue;
            }
            auto [at, added] = labels_.emplace(key, line.fileline);
            if (!added)
                Report(line.fileline, "label '" + Shown(name) + "' repeats the key '" + Shown(KeyText(key)) +
                                          "' of the label on line " + std::to_string(at->second) +
                                          " (labels count by their first four bytes; the script cannot start)");
        }
    }

    // Declarations anywhere in the program (the checker does not follow jumps, so a variable
    // counts as declared when some line declares it).
    void CollectDeclarations(const Line &line) {
        static const struct {
            const char *keyword;
            char sigil;
        } declarers[] = {{"declareint", '@'}, {"declarestring", '$'}, {"declarearray", '&'}};
        const std::string &c = line.clean;
        for (const auto &d : declarers) {
            const size_t n = std::strlen(d.keyword);
            // The length test comes first because c[n] and c[n + 1] are read after it. The sigil
            // must fit the keyword, so declareint($x) declares nothing here. Only a call at the
            // very start of the line is recognised.
            if (c.size() <= n + 1 || strncasecmp(c.c_str(), d.keyword, n) != 0 || c[n] != '(' || c[n + 1] != d.sigil)
                continue;
            // For "declareint(@count)" n is 10, the name starts at 12 and the ')' is at 17, which
            // gives 17 - 10 - 2 = 5 characters, "count".
            const size_t end = c.find_first_of(",)", n + 2);
            const std::string name = c.substr(n + 2, end == std::string::npos ? std::string::npos : end - n - 2);
            const DWORD key = APPLETMakeVariableName(name.c_str());
            if (!key) continue;  // reported as an empty name where the line is checked
            auto [at, added] = declared_.emplace(key, Declaration{d.sigil, name, line.fileline});
            // Only the same name twice is reported here. A different name with the same key is
            // left to CheckKeys, which meets it through uses_.
            if (!added && at->second.name == name)
                Report(line.fileline, "variable '" + Shown(name) + "' is declared again (first on line " +
                                          std::to_string(at->second.fileline) + ")");
        }
    }

    // Adds at most one problem for a line, since each report ends the check of that line. Empty
    // lines and labels are passed over; CollectLabels has dealt with the labels.
    void CheckLine(const Line &line) {
        reported_ = false;
        const std::string &c = line.clean;
        if (c.empty() || c[0] == ':') return;
        // Expression and APPLETGetArgument work on a char pointer, so they get a copy and
        // line.clean stays as it was.
        std::vector<char> buffer(c.begin(), c.end());
        buffer.push_back('\0');
        char *text = buffer.data();
        if (c[0] == '@') {
            char *equals = std::strchr(text, '=');
            if (!equals) {
                Report(line.fileline, "assignment without '='");
                return;
            }
            const std::string name(text + 1, equals);
            Kind kind = Kind::Nothing;
            std::string ref;
            // The right side is checked before the target. When it has a problem, that is the one
            // reported, and the target is neither looked up nor added to uses_.
            if (!Expression(line, equals + 1, &kind, &ref)) return;
            const DWORD key = APPLETMakeVariableName(name.c_str());
            uses_.push_back({'@', name, line.fileline});
            auto target = declared_.find(key);
            if (!key || target == declared_.end()) {
                Report(line.fileline, "assignment to undeclared variable '" + Shown(name) + "'");
                return;
            }
            if (target->second.sigil != '@') {
                Report(line.fileline, "'=' assigns integers only; '" + Shown(name) + "' is not an integer variable");
                return;
            }
            // The result of a call passes, because the checker knows only that a call was made. A
            // variable on the right passes by its '@' at first, and its declared kind is compared
            // in the branch below.
            if (kind == Kind::Text || kind == Kind::TextRef || kind == Kind::ArrayRef || kind == Kind::LabelRef)
                Report(line.fileline, "'=' assigns integers only, not " + std::string(KindName(kind)));
            else if (kind == Kind::IntRef) {
                auto source = declared_.find(APPLETMakeVariableName(ref.c_str()));
                if (source != declared_.end() && source->second.sigil != '@')
                    Report(line.fileline, "'=' assigns integers only; '" + Shown(ref) + "' is not an integer variable");
            }
            return;
        }
        Kind kind;
        std::string ref;
        Expression(line, text, &kind, &ref);
    }

    // The words follow "not" in a message. Call shares the default with Integer, so a call given
    // where a text is needed is described as an integer.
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
            case Kind::Nothing:
                return "nothing";
            default:
                return "an integer";
        }
    }

    // Evaluates one expression as the interpreter would, without running anything. Returns the
    // position after it, or null after reporting the problem that would stop the line.
    char *Expression(const Line &line, char *position, Kind *kind, std::string *ref) {
        // All levels of the recursion share this buffer, so *ref must copy the name out right
        // after APPLETGetArgument, before the next argument overwrites it.
        static char token[APPLETLINELENGTH + 1];
        const char first = *position;
        ref->clear();
        if (first == 0) {
            *kind = Kind::Nothing;
            return position;
        }
        if (first == '"') {
            // The search is for the end mark and not for a second '"', so commas and brackets
            // inside the text do not end it.
            char *end = std::strchr(position + 1, APPLETENDMARK);
            if (!end) {
                Report(line.fileline, "text without its closing quote");
                return nullptr;
            }
            *kind = Kind::Text;
            return end + 1;
        }
        if (first == '$' || first == '&' || first == ':' || first == '@') {
            char *stop = APPLETGetArgument(token, position);
            *ref = token + 1;
            *kind = first == '$'   ? Kind::TextRef
                    : first == '&' ? Kind::ArrayRef
                    : first == ':' ? Kind::LabelRef
                                   : Kind::IntRef;
            // Labels stay out of uses_: they have a key table of their own, and CollectLabels
            // reports their collisions.
            if (first != ':') uses_.push_back({first, *ref, line.fileline});
            return stop;
        }
        if (first == '-' || (first >= '0' && first <= '9')) {
            *kind = Kind::Integer;
            return APPLETGetArgument(token, position);
        }
        // Reached for "f(,1)" and for the second comma of "f(1,,2)", since the loop below steps
        // over a single comma after an argument.
        if (first == ',') {
            Report(line.fileline, "empty argument");
            return nullptr;
        }
        // A call: the name runs to the first "(".
        char *open = std::strchr(position, '(');
        if (!open || open - position > APPLETLINELENGTH) {
            Report(line.fileline, "'" + Shown(std::string(position)) + "' is no call: '(' missing");
            return nullptr;
        }
        const std::string name(position, open);
        char *at = open + 1;
        std::vector<std::pair<Kind, std::string>> arguments;
        // Each round reads one argument, which may itself be a call. In "f(1,g(@x))" the second
        // round returns the position after the inner ')', where the outer ')' ends the loop with
        // two arguments of kinds Integer and Call.
        while (*at != ')') {
            Kind k;
            std::string r;
            char *next = Expression(line, at, &k, &r);
            if (!next) return nullptr;
            at = next;
            arguments.push_back({k, r});
            // Expression accepts the end of the line as Nothing, so "f(" comes here with one such
            // argument and is reported before any count is compared.
            if (*at == 0) {
                Report(line.fileline, "the line ends inside the arguments of '" + Shown(name) + "'");
                return nullptr;
            }
            if (*at == ',') ++at;
        }
        // The name is looked up only after its arguments have been read, so a problem inside them
        // is reported in place of an unknown outer command.
        const APPLETFUNCTION *entry = APPLETFindFunction(name.c_str());
        if (!entry) {
            Report(line.fileline, "unknown command '" + Shown(name) + "'");
            return nullptr;
        }
        int minimum = 0, maximum = 0;
        APPLETArgumentCounts(entry, &minimum, &maximum);
        const int count = static_cast<int>(arguments.size());
        // The flag lifts both limits, so a command that has it may be given fewer or more
        // arguments than the table says.
        if ((count < minimum || count > maximum) && !(entry->flags & APPLETFUNC_COUNTGOESON)) {
            std::string wanted = minimum == maximum ? std::to_string(minimum)
                                                    : std::to_string(minimum) + " to " + std::to_string(maximum);
            Report(line.fileline, "'" + Shown(name) + "' takes " + wanted + " argument" + (maximum == 1 ? "" : "s") +
                                      ", not " + std::to_string(count));
            return nullptr;
        }
        // Declaration letters are read only up to maximum. Arguments beyond it, possible with the
        // flag above, have been read by Expression but are not compared with a letter.
        for (int i = 0; i < count && i < maximum; ++i)
            if (!CheckArgument(line, name, i, entry->arguments[i], arguments[i].first, arguments[i].second))
                return nullptr;
        *kind = Kind::Call;
        return *at == ')' ? at + 1 : at;
    }

    // The kind an argument must have by its declaration letter; false after a report.
    bool CheckArgument(const Line &line, const std::string &command, int index, char letter, Kind kind,
                       const std::string &ref) {
        // Clearing this bit turns 'i' (0x69) into 'I' (0x49), so the case of the letter makes no
        // difference to the kind wanted.
        const char wanted = static_cast<char>(letter & ~0x20);  // upper case
        bool ok = true;
        const char *what = "";
        switch (wanted) {
            case 'I':
                ok = kind == Kind::Integer || kind == Kind::IntRef || kind == Kind::Call || kind == Kind::Nothing;
                what = "an integer";
                break;
            case 'T':
                ok = kind == Kind::Text || kind == Kind::TextRef || kind == Kind::Nothing;
                what = "a text";
                break;
            // 'N', 'D' and 'A' take the variable itself: a number, a quoted text or a call in its
            // place is refused, whereas 'I' and 'T' also take plain values.
            case 'N':
                ok = kind == Kind::IntRef;
                what = "an integer variable (@name)";
                break;
            case 'D':
                ok = kind == Kind::TextRef;
                what = "a text variable ($name)";
                break;
            case 'A':
                ok = kind == Kind::ArrayRef;
                what = "an array (&name)";
                break;
            case 'L':
                ok = kind == Kind::LabelRef;
                what = "a label (:name)";
                break;
            // The lookups of labels and variables further down still apply to an argument that may
            // be of any kind.
            default:
                break;  // any kind
        }
        const std::string place = "argument " + std::to_string(index + 1) + " of '" + Shown(command) + "'";
        if (!ok) {
            Report(line.fileline, place + " must be " + what + ", not " + KindName(kind));
            return false;
        }
        // labels_ is complete by now, so jumps forward and backward are treated alike. The
        // comparison is by key: ":start2" is found when only ":start1" exists.
        if (kind == Kind::LabelRef) {
            const DWORD key = APPLETMakeVariableName(ref.c_str());
            if (!labels_.count(key)) {
                Report(line.fileline, "jump to undeclared label ':" + Shown(ref) + "'");
                return false;
            }
        }
        if (kind == Kind::IntRef || kind == Kind::TextRef || kind == Kind::ArrayRef) {
            const DWORD key = APPLETMakeVariableName(ref.c_str());
            if (!key) {
                Report(line.fileline, place + " is a variable without a name");
                return false;
            }
            // The variable that a declaring command names needs no earlier declaration. This
            // matters where the call does not begin its line, as in "@a=declareint(@b)", because
            // CollectDeclarations has not entered b.
            const bool declaration = (wanted == 'N' && EqualsIgnoringCase(command, "declareint")) ||
                                     (wanted == 'D' && EqualsIgnoringCase(command, "declarestring")) ||
                                     (wanted == 'A' && EqualsIgnoringCase(command, "declarearray"));
            // These two names count as declared only when written with '$'.
            const bool predefined = kind == Kind::TextRef &&
                                    (key == APPLETMakeVariableName("_OWN") || key == APPLETMakeVariableName("_ORG"));
            if (!declaration && !predefined && !declared_.count(key)) {
                Report(line.fileline, "variable '" + Shown(ref) + "' is declared nowhere");
                return false;
            }
        }
        return true;
    }

    static bool EqualsIgnoringCase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

    // Different names that make the same four-byte key name one variable.
    void CheckKeys() {
        std::map<DWORD, std::pair<std::string, int>> first;
        std::set<std::pair<DWORD, std::string>> told;
        std::vector<Use> all;
        for (const auto &[key, d] : declared_) all.push_back({d.sigil, d.name, d.fileline});
        // declared_ is ordered by key, so the declarations are put back into line order before the
        // uses follow.
        std::stable_sort(all.begin(), all.end(), [](const Use &a, const Use &b) { return a.fileline < b.fileline; });
        all.insert(all.end(), uses_.begin(), uses_.end());
        for (const Use &u : all) {
            const DWORD key = APPLETMakeVariableName(u.name.c_str());
            if (!key) continue;
            auto [at, added] = first.emplace(key, std::make_pair(u.name, u.fileline));
            // The order of the tests matters: told is changed only once a real collision is
            // certain, and it lets each differing name be reported once per key, however often it
            // is used.
            if (added || at->second.first == u.name || !told.insert({key, u.name}).second) continue;
            problems_.push_back({u.fileline, "variable names '" + Shown(u.name) + "' and '" + Shown(at->second.first) +
                                                 "' (line " + std::to_string(at->second.second) +
                                                 ") collide: both are the key '" + Shown(KeyText(key)) + "'"});
        }
    }
};

}  // namespace

// Each call gets a fresh Checker, so no names carry over from one script to the next. Split and
// Expression keep static buffers, so calls must not overlap in different threads.
std::vector<ScriptProblem> CheckScript(const std::string &text) { return Checker(text).Run(); }

}  // namespace vexa::tools
