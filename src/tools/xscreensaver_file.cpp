// Reading and editing the `programs:` resource of ~/.xscreensaver, byte-exact outside the entry
// that is added or removed.
#include "tools/xscreensaver_file.h"

#include <algorithm>
#include <cctype>

namespace vexa::tools {
namespace {

// What a resource we create looks like; an emptied one of exactly this shape is ours to remove.
constexpr const char *kCreatedHeader = "programs:\t\\\n";
constexpr const char *kDefaultIndent = "\t\t";
constexpr const char *kTerminator = " \\n\\\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t LineStart(const std::string &text, std::size_t pos) {
    std::size_t nl = pos == 0 ? std::string::npos : text.rfind('\n', pos - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

// True when the physical line [start, end) continues on the next one: an odd number of
// backslashes before its end (an even number are escaped backslashes).
bool Continues(const std::string &text, std::size_t start, std::size_t end) {
    std::size_t n = 0;
    while (end > start + n && text[end - 1 - n] == '\\') n++;
    return n % 2 == 1;
}

// The entry's logical text: continuations removed, surrounding blanks trimmed.
std::string Logical(const std::string &text, std::size_t begin, std::size_t end) {
    std::string out;
    for (std::size_t i = begin; i < end; i++) {
        if (text[i] == '\\' && i + 1 < end && text[i + 1] == '\n') {
            i++;
            continue;
        }
        out += text[i];
    }
    std::size_t a = out.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    std::size_t b = out.find_last_not_of(" \t");
    return out.substr(a, b - a + 1);
}

// Fills disabled and command from an entry's logical text: [-] [VISUAL:] ["TITLE"] COMMAND.
void ParseEntry(const std::string &logical, ProgramsEntry *entry) {
    std::size_t i = 0;
    auto skip = [&] {
        while (i < logical.size() && IsBlank(logical[i])) i++;
    };
    if (i < logical.size() && logical[i] == '-') {
        entry->disabled = true;
        i++;
        skip();
    }
    // A visual is one word that ends in a colon, followed by a blank.
    std::size_t w = i;
    while (w < logical.size() && (std::isalnum((unsigned char)logical[w]) || logical[w] == '-' || logical[w] == '_'))
        w++;
    if (w > i && w < logical.size() && logical[w] == ':' && (w + 1 == logical.size() || IsBlank(logical[w + 1]))) {
        i = w + 1;
        skip();
    }
    if (i < logical.size() && logical[i] == '"') {
        std::size_t close = logical.find('"', i + 1);
        i = close == std::string::npos ? logical.size() : close + 1;
        skip();
    }
    std::size_t e = i;
    while (e < logical.size() && !IsBlank(logical[e])) e++;
    entry->command = logical.substr(i, e - i);
}

// Adds the entry after the last one, as a line of its own, into a resource that holds no entry
// of its path.
std::string Appended(const std::string &text, const ProgramsResource &r, const std::string &entry) {
    std::string indent = kDefaultIndent;
    for (const ProgramsEntry &e : r.entries) {
        if (!e.linestart || e.disabled) continue;
        std::size_t c = e.begin;
        while (c < text.size() && IsBlank(text[c])) c++;
        indent = text.substr(e.begin, c - e.begin);
    }
    std::string line = indent + entry + kTerminator;
    std::string out = text;
    const ProgramsEntry *last = r.entries.empty() ? nullptr : &r.entries.back();
    std::size_t lastline = LineStart(text, r.valueend);
    bool multiline = lastline > r.headerstart;
    if (multiline && (last == nullptr || last->terminated) && lastline >= (last ? last->end : r.valuestart)) {
        // The list ends with a blank line (after the last `\n\`): ours goes just before it.
        out.insert(lastline, line);
    } else if (last != nullptr && !last->terminated && last->linestart) {
        // The last entry has no separator: ours goes before it, which leaves its bytes alone.
        out.insert(last->begin, line);
    } else {
        // The whole value sits on the `programs:` line: continue it onto a line of ours.
        std::string add = (last != nullptr && !last->terminated ? "\\n\\\n" : "\\\n") + line;
        if (r.valueend == text.size()) add += "\n";
        out.insert(r.valueend, add);
    }
    return out;
}

// The text without the given entry's bytes.
std::string Erased(const std::string &text, const ProgramsResource &r, const ProgramsEntry &e) {
    std::string out = text;
    out.erase(e.begin, (e.terminated ? e.end : r.valueend) - e.begin);
    return out;
}

bool IsCleanLine(const std::string &text, const ProgramsEntry &e) {
    return e.linestart && e.terminated && e.end >= 2 && text.compare(e.end - 2, 2, "\\\n") == 0;
}

}  // namespace

ProgramsResource FindPrograms(const std::string &text) {
    ProgramsResource r;
    bool continued = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
        if (continued) {
            continued = Continues(text, start, end);
            start = next;
            continue;
        }
        std::size_t i = start;
        while (i < end && IsBlank(text[i])) i++;
        bool comment = i < end && (text[i] == '!' || text[i] == '#');
        continued = !comment && Continues(text, start, end);
        std::size_t colon = comment ? std::string::npos : text.find(':', i);
        if (colon != std::string::npos && colon < end) {
            std::size_t n = colon;
            while (n > i && IsBlank(text[n - 1])) n--;
            if (text.compare(i, n - i, "programs") == 0 && n - i == 8) {
                r = ProgramsResource{};
                r.found = true;
                r.headerstart = start;
                r.valuestart = colon + 1;
                // The value runs to the first physical line that does not continue.
                std::size_t s = start, e = end;
                while (Continues(text, s, e) && e < text.size()) {
                    s = e + 1;
                    std::size_t n2 = text.find('\n', s);
                    e = n2 == std::string::npos ? text.size() : n2;
                }
                r.valueend = e;
            }
        }
        start = next;
    }
    if (!r.found) return r;

    std::size_t segment = r.valuestart;
    auto finish = [&](std::size_t contentend, std::size_t end, bool terminated) {
        std::string logical = Logical(text, segment, contentend);
        if (logical.empty()) return;
        ProgramsEntry e;
        std::size_t c = segment;
        while (c < contentend &&
               (IsBlank(text[c]) || (text[c] == '\\' && c + 1 < contentend && text[c + 1] == '\n') || text[c] == '\n'))
            c += text[c] == '\\' ? 2 : 1;
        std::size_t line = LineStart(text, c);
        e.linestart = line >= segment;
        e.begin = e.linestart ? line : c;
        e.end = end;
        e.terminated = terminated;
        ParseEntry(logical, &e);
        r.entries.push_back(e);
    };
    for (std::size_t i = r.valuestart; i < r.valueend;) {
        if (text[i] != '\\' || i + 1 >= r.valueend) {
            i++;
            continue;
        }
        if (text[i + 1] == 'n') {
            std::size_t end = i + 2;
            if (end + 1 < text.size() && text[end] == '\\' && text[end + 1] == '\n') end += 2;
            finish(i, end, true);
            segment = i = end;
            continue;
        }
        i += 2;
    }
    finish(r.valueend, r.valueend, false);
    return r;
}

std::string WithProgram(const std::string &text, const std::string &path, const std::string &entry, bool *changed) {
    *changed = true;
    ProgramsResource r = FindPrograms(text);
    if (!r.found) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + kCreatedHeader + kDefaultIndent + entry + kTerminator + "\n";
    }
    std::vector<const ProgramsEntry *> mine;
    for (const ProgramsEntry &e : r.entries)
        if (e.command == path) mine.push_back(&e);
    if (mine.empty()) return Appended(text, r, entry);

    const ProgramsEntry &first = *mine.front();
    if (IsCleanLine(text, first)) {
        std::size_t c = first.begin;
        while (IsBlank(text[c])) c++;
        std::string line = text.substr(first.begin, c - first.begin) + entry + kTerminator;
        if (mine.size() == 1 && text.compare(first.begin, first.end - first.begin, line) == 0) {
            *changed = false;
            return text;
        }
        // Replace the first in place, drop any further copies (back to front keeps offsets).
        std::string out = text;
        for (std::size_t k = mine.size(); k-- > 1;) out = Erased(out, r, *mine[k]);
        out.replace(first.begin, first.end - first.begin, line);
        return out;
    }
    std::string out = text;
    for (std::size_t k = mine.size(); k-- > 0;) out = Erased(out, r, *mine[k]);
    return Appended(out, FindPrograms(out), entry);
}

std::string WithoutProgram(const std::string &text, const std::string &path, bool *removed) {
    *removed = false;
    ProgramsResource r = FindPrograms(text);
    std::string out = text;
    for (std::size_t k = r.entries.size(); k-- > 0;) {
        if (r.entries[k].command != path) continue;
        out = Erased(out, r, r.entries[k]);
        *removed = true;
    }
    if (!*removed) return text;
    ProgramsResource left = FindPrograms(out);
    std::string created = kCreatedHeader;
    if (left.found && left.entries.empty() && left.valueend == left.headerstart + created.size() &&
        out.compare(left.headerstart, created.size(), created) == 0)
        out.erase(left.headerstart, std::min(out.size(), left.valueend + 1) - left.headerstart);
    return out;
}

namespace {

// [begin, end) of the last line "NAME:" that starts a resource and does not continue.
bool FindResourceLine(const std::string &text, const std::string &name, std::size_t *begin, std::size_t *end) {
    bool found = false, continued = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        std::size_t stop = nl == std::string::npos ? text.size() : nl + 1;
        std::size_t content = nl == std::string::npos ? text.size() : nl;
        bool was_continued = continued;
        continued = Continues(text, start, content);
        std::size_t i = start;
        while (i < content && IsBlank(text[i])) i++;
        if (!was_continued && !continued && text.compare(i, name.size(), name) == 0) {
            std::size_t c = i + name.size();
            while (c < content && IsBlank(text[c])) c++;
            if (c < content && text[c] == ':') {
                found = true;
                *begin = start, *end = stop;
            }
        }
        start = stop;
    }
    return found;
}

}  // namespace

std::string ResourceLine(const std::string &text, const std::string &name) {
    std::size_t b = 0, e = 0;
    return FindResourceLine(text, name, &b, &e) ? text.substr(b, e - b) : "";
}

std::string WithResourceLine(const std::string &text, const std::string &name, const std::string &line) {
    std::size_t b = 0, e = 0;
    std::string out = text;
    if (FindResourceLine(text, name, &b, &e)) return out.replace(b, e - b, line);
    if (line.empty()) return out;
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + line;
}

int ProgramIndex(const std::string &text, const std::string &path) {
    ProgramsResource r = FindPrograms(text);
    for (std::size_t k = 0; k < r.entries.size(); k++)
        if (r.entries[k].command == path) return static_cast<int>(k);
    return -1;
}

}  // namespace vexa::tools
