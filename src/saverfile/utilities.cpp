// Shared services: copying a global memory object, and a name for the machine's user.
#include "saverfile/applet_objects.h"

HGLOBAL DuplicateObject(HGLOBAL handle) {
    SIZE_T size = GlobalSize(handle);
    if (size == 0) return 0;
    void *source = GlobalLock(handle);
    if (source == nullptr) return 0;
    HGLOBAL copy = GlobalAlloc(GHND, size);
    void *dest = copy != 0 ? GlobalLock(copy) : nullptr;
    if (dest == nullptr) {
        if (copy != 0) GlobalFree(copy);
        GlobalUnlock(handle);
        return 0;
    }
    std::memcpy(dest, source, size);
    GlobalUnlock(copy);
    GlobalUnlock(handle);
    return copy;
}

namespace {

constexpr DWORD kNameSize = 260;

// Reads a text value of at most 260 bytes into `buffer`; a missing value leaves it as it was.
void ReadValue(HKEY key, LPCSTR name, LPSTR buffer) {
    CHAR value[kNameSize + 1];
    DWORD size = kNameSize;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)value, &size) != ERROR_SUCCESS) return;
    if (size > kNameSize) size = kNameSize;
    value[size] = 0;
    // Keep the text NUL-terminated inside the caller's 260 bytes.
    std::size_t length = std::strlen(value);
    if (length >= kNameSize) length = kNameSize - 1;
    std::memcpy(buffer, value, length);
    buffer[length] = 0;
}

// Reads the named values of one key of HKEY_LOCAL_MACHINE (a null buffer is not read).
void ReadKey(LPCSTR path, LPCSTR ownername, LPSTR owner, LPCSTR orgname, LPSTR organisation) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    if (owner != nullptr) ReadValue(key, ownername, owner);
    if (organisation != nullptr) ReadValue(key, orgname, organisation);
    RegCloseKey(key);
}

}  // namespace

int GetMachineName(LPSTR owner, LPSTR organisation) {
    owner[0] = 0;
    organisation[0] = 0;
    ReadKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "RegisteredOwner", owner, "RegisteredOrganization",
            organisation);
    if (owner[0] == 0 || organisation[0] == 0)
        ReadKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner", owner, "RegisteredOrganization",
                organisation);
    const char *winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    if (owner[0] == 0) ReadKey(winlogon, "DefaultUserName", owner, nullptr, nullptr);
    if (owner[0] == 0) ReadKey(winlogon, "AltDefaultUserName", owner, nullptr, nullptr);
    if (owner[0] == 0) {
        CHAR windows[MAX_PATH] = {0};
        DWORD serial = 0;
        if (GetWindowsDirectoryA(windows, MAX_PATH) > 0) {
            CHAR root[4] = {windows[0], ':', '\\', 0};
            if (GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
                std::snprintf(owner, kNameSize, "User %lu", (unsigned long)serial);
        }
    }
    if (owner[0] == 0) std::strcpy(owner, "Unknown user");
    return 1;
}
