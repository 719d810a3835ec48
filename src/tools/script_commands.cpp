// `vexa script run FILE`: runs one script (its program text as a saver file stores it) on the
// headless backend from its first line until it ends, fails or reaches the step limit, and
// prints the outcome and every variable.
//
// Exit status: 0 when the script ended normally (by "end" or after its last line), 1 when it
// could not start, failed or its file cannot be read, 2 for a wrong command line, 3 at the
// step limit.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "applet/applet.h"
#include "platform/runtime.h"
#include "saverfile/applet_objects.h"
#include "tools/commands.h"
#include "tools/image_codec.h"
#include "tools/manifest_assemble.h"
#include "tools/manifest_text.h"
#include "tools/regular_file.h"
#include "tools/saver_input.h"
#include "tools/script_check.h"
#include "tools/session_options.h"

namespace vexa::tools {
namespace {

// CLI11 writes the parsed options straight into these fields, so a value set here is the default
// for an option that is not given.
struct RunFlags {
    std::string file;
    long stack = 0;
    long long max_steps = 10000000;
    std::string screen = "640x480";
    std::string screenshot;
    std::vector<std::string> pictures, sounds;  // N=FILE
    bool json = false;
};

// The script's numbered objects, made from --pictures and --sounds.
struct ObjectLists {
    // The addresses of a list handle and its count go to AddAppletObject together, so the two
    // always belong to each other. A handle of 0 with a count of 0 is the empty list. `data` holds
    // the handles of the picture and sound bytes that the records refer to.
    HGLOBAL hpictures = 0, hsounds = 0;
    LONG picturecount = 0, soundcount = 0;
    std::vector<HGLOBAL> data;
    // Frees the object bytes first and then the two record lists. RunScript destroys the lists
    // explicitly before platform::Shutdown instead of leaving it to the end of the scope.
    ~ObjectLists() {
        for (HGLOBAL h : data) GlobalFree(h);
        if (hpictures) GlobalFree(hpictures);
        if (hsounds) GlobalFree(hsounds);
    }
};

bool ReadFileBytes(const std::string &path, Bytes *out) { return ReadRegularFile(path, out, nullptr); }

// One N=FILE object into its list; false with a message.
bool AddObject(const std::string &argument, bool picture, ObjectLists *lists, std::string *error) {
    const size_t equals = argument.find('=');
    char *end = nullptr;
    // strtol stops at the first character that is not part of the number, and that has to be the
    // equals sign. "3=a.bmp" gives 3 and stops at index 1, where the sign is. "3x=a.bmp" also
    // stops at 1, but the sign is at 2, so it is refused. "=a.bmp" gives 0 and fails the range
    // test. Without a sign `end` stays null and is not looked at.
    const long number = equals == std::string::npos ? 0 : std::strtol(argument.c_str(), &end, 10);
    if (equals == std::string::npos || end != argument.c_str() + equals || number < 1 || number >= APPLETOBJECTNUMBERS) {
        *error = "'" + argument + "' is not N=FILE with a number from 1 to " + std::to_string(APPLETOBJECTNUMBERS - 1);
        return false;
    }
    const std::string path = argument.substr(equals + 1);
    // References pick the list once, so the rest of the function serves both kinds. Pictures and
    // sounds are numbered apart: picture 2 and sound 2 can both exist.
    HGLOBAL &list = picture ? lists->hpictures : lists->hsounds;
    LONG &count = picture ? lists->picturecount : lists->soundcount;
    APPLETOBJECT existing;
    if (FindNumberedAppletObject(&existing, list, count, number)) {
        *error = std::string(picture ? "picture " : "sound ") + std::to_string(number) + " is given twice";
        return false;
    }
    Bytes data;
    // Stays as it is for a picture; both sound branches below replace it.
    DWORD kind = KIND_PICT;
    if (picture) {
        if (!LoadPictureFile(path, 0, &data, error)) {
            *error = path + ": " + *error;
            return false;
        }
    } else {
        Bytes file;
        if (!ReadFileBytes(path, &file)) {
            *error = "cannot read " + path;
            return false;
        }
        // A MIDI file is known by its first four bytes and is kept unchanged. Everything else is
        // tried as a WAV file and converted, and the converter's message becomes the error. The
        // size test keeps memcmp inside a file shorter than four bytes.
        if (file.size() >= 4 && std::memcmp(file.data(), "MThd", 4) == 0) {
            kind = KIND_MIDI;
            data = file;
        } else if (WavToSoundData(file, &data, error)) {
            kind = KIND_WAVE;
        } else {
            *error = path + ": " + *error;
            return false;
        }
    }
    HGLOBAL handle = GlobalAlloc(GHND, data.size());
    char *p = static_cast<char *>(GlobalLock(handle));
    if (!p) {
        // The handle is not in lists->data yet, so nobody else would free it.
        if (handle) GlobalFree(handle);
        *error = "out of memory for " + path;
        return false;
    }
    std::memcpy(p, data.data(), data.size());
    GlobalUnlock(handle);
    // From here on ObjectLists owns the handle, so the failure return below must not free it as
    // well.
    lists->data.push_back(handle);
    APPLETOBJECT record{};
    record.kind = kind;
    record.datasize = static_cast<DWORD>(data.size());
    record.number = number;
    record.hdata = handle;
    if (!AddAppletObject(&list, &count, &record)) {
        *error = "out of memory for " + path;
        return false;
    }
    return true;
}

// The script's window needs no behaviour of its own; it exists because the interpreter is given a
// window at its start and for each line.
LRESULT CALLBACK ScriptWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A copy of one script variable that stays valid after the applet is freed. `kind` tells which
// field counts: "int" uses value, "array" uses elements, "text" and "predefined" use text.
struct Variable {
    std::string name, kind, text;
    long value = 0;
    std::vector<long> elements;
};

// Copies the variable table in its own order, and gives an empty list when the table cannot be
// locked. It reads the applet's memory, so it has to run before APPLETFreeApplet.
std::vector<Variable> ReadVariables(APPLET &applet) {
    std::vector<Variable> out;
    VALUE *records = static_cast<VALUE *>(GlobalLock(applet.hvariables));
    if (!records) return out;
    for (LONG i = 0; i < applet.variablecount; ++i) {
        const VALUE &r = records[i];
        Variable v;
        v.name = KeyText(r.name);
        if (r.type & VALUE_ARRAY) {
            v.kind = "array";
            const LONG *e = reinterpret_cast<const LONG *>(r.value);
            // The upper 16 bits of the type hold the element count. The loop also stops at the end
            // of the buffer, at 4 bytes an element: with a count of 10 and a buffer of 12 bytes,
            // only elements 0 to 2 are read. A null pointer gives an empty array.
            const size_t count = r.type >> 16;
            for (size_t k = 0; e && k < count && (k + 1) * 4 <= APPLETBufferSize(e); ++k) v.elements.push_back(e[k]);
        } else if (r.type & (VALUE_STRINGVAR | VALUE_STRING)) {
            v.kind = (r.type & VALUE_STRINGVAR) ? "text" : "predefined";
            const char *t = reinterpret_cast<const char *>(r.value);
            if (t) {
                // The buffer's size bounds the search, so a text without a zero byte is not read
                // past its end.
                const size_t n = strnlen(t, APPLETBufferSize(t));
                v.text.assign(t, n);
                // Only the part before the first byte of value 1 is shown. Without such a byte
                // find returns npos and substr keeps the whole text.
                v.text = v.text.substr(0, v.text.find('\1'));
            }
        } else {
            v.kind = "int";
            v.value = APPLETGetIntFromValue(&r);
        }
        out.push_back(v);
    }
    GlobalUnlock(applet.hvariables);
    return out;
}

int RunScript(const RunFlags &flags) {
    std::string error;
    if (!CheckInputFile(flags.file, true, &error)) {
        std::fprintf(stderr, "vexa script run: %s\n", error.c_str());
        return 1;
    }
    Bytes bytes;
    if (!ReadRegularFile(flags.file, &bytes, &error)) {
        std::fprintf(stderr, "vexa script run: cannot read %s: %s\n", flags.file.c_str(), error.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    // This is only a warning and the run goes on.
    if (flags.stack > APPLETMAXSTACK)
        std::fprintf(stderr, "vexa script run: the value stack holds at most %d values; --stack %ld is cut to that\n",
                     APPLETMAXSTACK, flags.stack);
    platform::Options options;
    options.backend = platform::BackendKind::Headless;
    // ParseSize knows nothing but WxH, so the words "native" and "saver" that session options
    // accept are refused here.
    if (!ParseSize(flags.screen, &options.screen_width, &options.screen_height)) {
        std::fprintf(stderr, "vexa script run: --screen wants WxH, not '%s'\n", flags.screen.c_str());
        return 2;
    }
    if (!platform::Initialize(options, &error)) {
        std::fprintf(stderr, "vexa script run: %s\n", error.c_str());
        return 1;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = ScriptWindowProc;
    wc.lpszClassName = "VexaScriptWindow";
    RegisterClassA(&wc);
    // A popup window has no frame, so its client area is exactly the screen size and script
    // coordinates match pixels of the screenshot.
    HWND window = CreateWindowExA(0, "VexaScriptWindow", "script", WS_POPUP | WS_VISIBLE, 0, 0, options.screen_width,
                                  options.screen_height, 0, 0, 0, nullptr);
    // Held by pointer so that reset() can free the objects at a chosen moment, before the platform
    // shuts down.
    auto lists = std::make_unique<ObjectLists>();
    // Pictures are loaded before sounds, and the first bad argument stops the run. It counts as a
    // wrong command line, status 2, even if the cause is a file that could not be loaded.
    for (const auto &[given, picture] : {std::pair{&flags.pictures, true}, std::pair{&flags.sounds, false}})
        for (const std::string &argument : *given)
            if (!AddObject(argument, picture, lists.get(), &error)) {
                std::fprintf(stderr, "vexa script run: %s\n", error.c_str());
                lists.reset();
                platform::Shutdown();
                return 2;
            }

    // The program text as the block store holds it: the file's bytes and a zero byte.
    HGLOBAL program = GlobalAlloc(GHND, text.size() + 1);
    // GHND memory starts zeroed, so copying the text leaves the final zero byte in place: 5 bytes
    // of text fill the first 5 of 6.
    if (char *p = static_cast<char *>(GlobalLock(program))) {
        std::memcpy(p, text.data(), text.size());
        GlobalUnlock(program);
    }
    BLOCK block{};
    block.hdata = program;
    // Static storage starts zeroed, so the error fields read further down have defined values even
    // if the start fails early.
    static APPLET applet;
    const int started = APPLETInitApplet(&applet, window, &block, 0, static_cast<LONG>(flags.stack), lists->hpictures,
                                         lists->picturecount, lists->hsounds, lists->soundcount);
    int result = 0;
    long long steps = 0;
    std::vector<Variable> variables;
    if (started) {
        // Each call runs one line, and 0 means there is more to do. The line that ends the script
        // is counted too. With a limit of 3 and a script that never ends, the loop leaves steps at
        // 3 and result at 0, and that 0 is what later identifies the step limit.
        while (steps < flags.max_steps) {
            ++steps;
            result = APPLETProcessLine(&applet, window);
            if (result) break;
        }
        variables = ReadVariables(applet);
    }
    // The code, line and message are all taken before the applet is freed. The interpreter counts
    // lines from 0, so an errorline of 4 is reported as 5.
    const int code = applet.error;
    // Lines count from 1, as `vexa script check` counts them; 0: no line.
    const int line = code > 0 && applet.errorline >= 0 ? applet.errorline + 1 : 0;
    const std::string message = APPLETError(&applet);
    // The applet goes first, then the program and the objects it was given to work with.
    if (started) APPLETFreeApplet(&applet);
    GlobalFree(program);
    lists.reset();
    bool shot = true;
    // The picture has to be written while the platform is still up. A failure does not stop the
    // report: the outcome is still printed, and the exit status becomes 1.
    if (!flags.screenshot.empty()) {
        shot = platform::WriteScreenPng(flags.screenshot, &error);
        if (!shot) std::fprintf(stderr, "vexa script run: %s: %s\n", flags.screenshot.c_str(), error.c_str());
    }
    platform::Shutdown();

    // How the run ended: "ended" by end() or after the last line, "failed", at the
    // "step-limit", or "not-started".
    const bool ended = started && result == -1 && (code == APPLETERR_OK || code == APPLETERR_END);
    // The order of the tests matters: a script that did not start also has result 0 and would
    // otherwise be reported as stopped at the step limit.
    const char *outcome = !started ? "not-started" : ended ? "ended" : result == 0 ? "step-limit" : "failed";
    const std::string errortext = code == APPLETERR_END ? "ended by end()" : code == APPLETERR_OK ? "" : message;
    if (flags.json) {
        std::ostringstream o;
        // The outcome and the kinds are fixed words and need no escaping; names and texts come
        // from the script and go through JsonText.
        o << "{\"started\": " << (started ? "true" : "false") << ", \"result\": " << result << ", \"error\": " << code
          << ", \"errortext\": " << JsonText(errortext) << ", \"errorline\": " << line << ", \"steps\": " << steps
          << ", \"outcome\": \"" << outcome << "\", \"variables\": [";
        for (size_t i = 0; i < variables.size(); ++i) {
            const Variable &v = variables[i];
            // The last key depends on the kind, for example {"name": "x", "kind": "int", "value":
            // 5}. Arrays use "elements" and both text kinds use "text".
            o << (i ? ", " : "") << "{\"name\": " << JsonText(v.name) << ", \"kind\": \"" << v.kind << "\", ";
            if (v.kind == "int") {
                o << "\"value\": " << v.value;
            } else if (v.kind == "array") {
                o << "\"elements\": [";
                for (size_t k = 0; k < v.elements.size(); ++k) o << (k ? ", " : "") << v.elements[k];
                o << "]";
            } else {
                o << "\"text\": " << JsonText(v.text);
            }
            o << "}";
        }
        o << "]}\n";
        std::fputs(o.str().c_str(), stdout);
    } else {
        if (!started) std::printf("not started: %s (code %d)\n", message.c_str(), code);
        std::printf("result: %d\n", result);
        if (ended)
            std::printf("ended: %s\n", code == APPLETERR_END ? "by end()" : "after its last line");
        else if (started && result == 0)
            std::printf("stopped: at the step limit\n");
        else if (started)
            std::printf("error: %d %s\nerrorline: %d\n", code, Cp1252ToUtf8(message).c_str(), line);
        std::printf("steps: %lld\n", steps);
        for (const Variable &v : variables) {
            std::printf("%s %s ", v.kind.c_str(), Cp1252ToUtf8(v.name).c_str());
            if (v.kind == "int") {
                std::printf("%ld\n", v.value);
            } else if (v.kind == "array") {
                std::printf("[");
                for (size_t k = 0; k < v.elements.size(); ++k) std::printf("%s%ld", k ? ", " : "", v.elements[k]);
                std::printf("]\n");
            } else {
                // Text is written as a JSON string in the plain report too, so an empty one still
                // shows as a pair of quotes.
                std::printf("%s\n", JsonText(v.text).c_str());
            }
        }
    }
    // A failed start or screenshot outranks the step limit: a run that hits the limit and cannot
    // write its picture returns 1, not 3.
    if (!started || !shot) return 1;
    if (result == 0) return 3;
    return ended ? 0 : 1;
}

// Problems go to standard output as file:line, while a file that cannot be read is reported on
// standard error. Both give status 1. The script is not run, so no platform is started.
int CheckScriptFile(const std::string &file) {
    std::string error;
    if (!CheckInputFile(file, true, &error)) {
        std::fprintf(stderr, "vexa script check: %s\n", error.c_str());
        return 1;
    }
    Bytes bytes;
    if (!ReadRegularFile(file, &bytes, &error)) {
        std::fprintf(stderr, "vexa script check: cannot read %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    const std::vector<ScriptProblem> problems = CheckScript(text);
    for (const ScriptProblem &p : problems) std::printf("%s:%d: error: %s\n", file.c_str(), p.line, p.message.c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

void RegisterScriptCommands(CLI::App &app) {
    CLI::App *script = app.add_subcommand("script", "run and check scripts");
    // Plain `vexa script` without "run" or "check" is a command line error.
    script->require_subcommand(1);
    // The options keep references to these fields, and parsing happens after this function has
    // returned. The copy of the pointer held by the callback keeps them alive until then.
    auto flags = std::make_shared<RunFlags>();
    CLI::App *run = script->add_subcommand("run", "run one script on the headless backend");
    run->footer(
        "Scripts run on a virtual clock and calendar: the date starts at 2000-01-01 00:00:00 UTC, so a run\n"
        "gives the same result every time. The value stack holds 8192 to 1048576 values.\n"
        "Exit status: 0 the script ended, 1 it failed or could not start, 2 a wrong command line,\n"
        "3 it reached --max-steps.");
    run->add_option("FILE", flags->file, "the program text")->required();
    run->add_option("--stack", flags->stack, "value stack size in values (8192 to 1048576; others are raised or cut)");
    run->add_option("--max-steps", flags->max_steps, "stop after this many lines");
    run->add_option("--screen", flags->screen, "screen size WxH");
    run->add_option("--pictures", flags->pictures, "picture N of the script from an image file (N=IMG)");
    run->add_option("--sounds", flags->sounds, "sound N of the script from a WAV or MIDI file (N=SND)");
    run->add_option("--screenshot", flags->screenshot, "write the screen as a PNG file when the script has ended");
    run->add_flag("--json", flags->json, "print the outcome as JSON");
    run->callback([flags] { ExitWith(RunScript(*flags)); });

    auto checked = std::make_shared<std::string>();
    CLI::App *check = script->add_subcommand("check", "report what would fail when the lines of a script run");
    check->add_option("FILE", *checked, "the program text")->required();
    check->callback([checked] { ExitWith(CheckScriptFile(*checked)); });
}

}  // namespace vexa::tools
