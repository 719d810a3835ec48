// The module's own file, temporary files, the Windows folder and the volume serial number.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/kernel/kernel_state.h"
#include "platform/termination.h"
#include "platform/win32/kernel.h"

namespace vexa::platform {

constinit thread_local DWORD last_error = 0;

namespace {

std::string &ModulePath() {
    static std::string path;
    return path;
}

// Copies text into a caller's buffer of `size` bytes; the platform's rule for a buffer too
// small is a truncated, terminated copy and the buffer's size as the result.
DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (text.size() < size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::string TempFolder() {
    const char *dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace

void SetModulePath(const std::string &path) { ModulePath() = path; }

}  // namespace vexa::platform

DWORD GetLastError(void) { return vexa::platform::last_error; }
void SetLastError(DWORD dwErrCode) { vexa::platform::last_error = dwErrCode; }

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path = vexa::platform::ModulePath();
    if (path.empty()) {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return 0;
        path.assign(buffer, static_cast<std::size_t>(n));
    }
    return vexa::platform::CopyOut(path, lpFilename, nSize);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    // The one module of the process: its instance handle is a constant of the platform.
    return lpModuleName ? 0 : 0x00400000u;
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string path = vexa::platform::TempFolder();
    if (nBufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
    return vexa::platform::CopyOut(path, lpBuffer, nBufferLength);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) return 0;
    std::string folder = *lpPathName ? lpPathName : ".";
    if (folder.back() != '/') folder += '/';
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : "";
    auto name_for = [&](UINT n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return folder + prefix + hex + ".TMP";
    };
    if (uUnique != 0) {
        std::string name = name_for(uUnique);
        if (name.size() >= MAX_PATH) return 0;
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique & 0xFFFF;
    }
    // Made by the platform: a new file, created exclusively and private to the user, so
    // nobody can plant or read it in a shared temporary folder.
    UINT start = static_cast<UINT>(::getpid() ^ static_cast<UINT>(reinterpret_cast<std::uintptr_t>(&folder)));
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT n = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        std::string name = name_for(n);
        if (name.size() >= MAX_PATH) return 0;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            vexa::platform::RememberTemporaryFile(name);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        if (errno != EEXIST) return 0;
    }
    return 0;
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    static const std::string folder = "C:\\WINDOWS";
    if (uSize <= folder.size()) return static_cast<UINT>(folder.size() + 1);
    return vexa::platform::CopyOut(folder, lpBuffer, uSize);
}

BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    // The serial number of the system drive stands for this machine: the first eight hex
    // digits of its machine id.
    DWORD serial = 0;
    bool found = false;
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[9] = {};
        ssize_t n = ::read(fd, text, 8);
        ::close(fd);
        if (n == 8) {
            serial = static_cast<DWORD>(std::strtoul(text, nullptr, 16));
            found = true;
            break;
        }
    }
    if (!found) return FALSE;
    if (lpVolumeSerialNumber) *lpVolumeSerialNumber = serial;
    if (lpVolumeNameBuffer && nVolumeNameSize) lpVolumeNameBuffer[0] = 0;
    if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
    if (lpFileSystemFlags) *lpFileSystemFlags = 0;
    if (lpFileSystemNameBuffer && nFileSystemNameSize) vexa::platform::CopyOut("FAT32", lpFileSystemNameBuffer, nFileSystemNameSize);
    return TRUE;
}
