// The `programs:` resource of an X screen saver daemon's per-user file (~/.xscreensaver):
// finding it, and adding or removing one entry while every other byte stays as it was.
//
// The resource is one logical line continued over physical lines by backslash-newline; its
// entries are separated by the two characters `\n`. An entry is `[-] [VISUAL:] ["TITLE"] COMMAND`,
// where '-' marks a disabled entry. Our entries are always one physical line of their own:
//     INDENT"TITLE"  /path/to/saver -root \n\ .
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexa::tools {

struct ProgramsEntry {
    std::size_t begin = 0;    // first byte that belongs to the entry (its line start, when it has one)
    std::size_t end = 0;      // past its separator and the backslash-newline after it
    bool terminated = false;  // ends with the `\n` separator
    bool linestart = false;   // begin is the start of a physical line
    bool disabled = false;
    std::string command;  // the first word of the command
};

struct ProgramsResource {
    bool found = false;
    std::size_t headerstart = 0;         // start of the `programs:` line
    std::size_t valuestart = 0;          // past the colon
    std::size_t valueend = 0;            // the newline that ends the value (or the end of the text)
    std::vector<ProgramsEntry> entries;  // entries with a command, in order
};

// The last `programs:` resource of the file's text (a later one overrides an earlier one).
ProgramsResource FindPrograms(const std::string &text);

// `text` with one entry whose command is `path`: `entry` (e.g. "\"Title\"  /p/name -root")
// replaces an entry of that path in place, or is added at the end of the list; the resource is
// created when missing. *changed is false when the entry was there already, as given.
std::string WithProgram(const std::string &text, const std::string &path, const std::string &entry, bool *changed);

// `text` without the entries whose command is `path` (*removed tells whether there were any).
// A resource that this leaves exactly as WithProgram creates it, but empty, goes too.
std::string WithoutProgram(const std::string &text, const std::string &path, bool *removed);

// The physical line (with its newline) of the last one-line resource NAME ("mode", "selected"),
// or "" when there is none.
std::string ResourceLine(const std::string &text, const std::string &name);
// `text` with that line replaced by `line` (a whole line with its newline, or "" to remove it);
// a missing resource is added at the end.
std::string WithResourceLine(const std::string &text, const std::string &name, const std::string &line);
// The position of the entry whose command is `path` in the programs list (disabled entries
// count), -1 when there is none.
int ProgramIndex(const std::string &text, const std::string &path);

}  // namespace vexa::tools
