// LoadLibraryA and GetProcAddress over a table of modules built into the platform.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "platform/handles.h"
#include "platform/kernel/library_table.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace vexa::platform {
namespace {

// Keeps built-in procedures in a map by module name, then by procedure name, and gives callers
// handles to modules found there. Registration fills the map; loading checks that the module is
// present and stores its key behind a new handle; looking up a procedure goes from the handle to
// that key and searches the map again.
struct BuiltinModule {
    std::map<std::string, FARPROC> procs;
};

struct LoadedModule {
    std::string name;
};

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative char values, which
    // bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The file part of a library path, as the module table knows it.
std::string ModuleKey(const char *path) {
    std::string name = path;
    // Either separator counts, so "C:\WINDOWS/mpr.dll" becomes "MPR.DLL".
    std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return Upper(name);
}

std::map<std::string, BuiltinModule> &Modules() {
    static std::map<std::string, BuiltinModule> modules;
    return modules;
}

HandleTable<LoadedModule> &Loaded() {
    static HandleTable<LoadedModule> table(HandleKind::Module);
    return table;
}

}  // namespace

void RegisterBuiltinProc(const char *module, const char *proc, FARPROC address) {
    // The first procedure creates its module's entry; a repeated name replaces the address.
    // Procedure names keep their case, unlike module names.
    Modules()[ModuleKey(module)].procs[proc] = address;
}

void UnregisterBuiltinModule(const char *module) { Modules().erase(ModuleKey(module)); }

}  // namespace vexa::platform

using namespace vexa::platform;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName) return 0;
    std::string key = ModuleKey(lpLibFileName);
    if (!Modules().count(key)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    auto loaded = std::make_unique<LoadedModule>();
    // Holding the name rather than a pointer into the map keeps this handle from dangling after
    // UnregisterBuiltinModule.
    loaded->name = key;
    return Loaded().Insert(std::move(loaded));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    LoadedModule *loaded = Loaded().Get(hModule);
    // An ordinal is a small number in place of a pointer, so it must be turned away before find
    // reads it as a string.
    if (!loaded || !lpProcName || IS_INTRESOURCE(lpProcName)) {
        SetLastError(loaded ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto module = Modules().find(loaded->name);
    if (module == Modules().end()) return nullptr;
    auto proc = module->second.procs.find(lpProcName);
    if (proc == module->second.procs.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return proc->second;
}

// Drops this handle only; the module stays registered and can be loaded again.
BOOL FreeLibrary(HMODULE hLibModule) { return Loaded().Remove(hLibModule) ? TRUE : FALSE; }
