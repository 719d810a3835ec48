// The old file calls over POSIX descriptors.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/handles.h"
#include "platform/kernel/kernel_state.h"
#include "platform/termination.h"
#include "platform/win32/kernel.h"

namespace vexa::platform {
namespace {

// Owns its descriptor: destroying the object closes it, so removing an entry from the table and
// dropping the result is how a file gets closed.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Built on first use. The first handle is 0x60000001: kind 6, generation 0, slot 0 plus one. Kind
// 6 leaves the top bit clear, so no handle can equal HFILE_ERROR.
HandleTable<OpenFile> &Files() {
    static HandleTable<OpenFile> table(HandleKind::File);
    return table;
}

// Must run straight after the failing call, before anything else can change errno.
void SetErrorFromErrno() {
    switch (errno) {
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case EACCES:
    case EPERM: SetLastError(ERROR_ACCESS_DENIED); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); break;
    }
}

// Takes the raw result of open, failure included, and owns the descriptor from here on.
HFILE Adopt(int fd) {
    if (fd < 0) {
        SetErrorFromErrno();
        return HFILE_ERROR;
    }
    // Simulates a failure after the file was really opened, so the descriptor has to be closed by
    // hand; no OpenFile holds it yet.
    if (InjectedFault(FaultKind::File)) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HFILE_ERROR;
    }
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    // When the table is full, Insert returns 0 and destroys the object it was given, which closes
    // the descriptor.
    std::uint32_t handle = Files().Insert(std::move(file));
    return handle ? static_cast<HFILE>(handle) : HFILE_ERROR;
}

int Descriptor(HFILE h) {
    OpenFile *file = Files().Get(static_cast<std::uint32_t>(h));
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return file->fd;
}

}  // namespace

std::size_t OpenFileCount() { return Files().Count(); }

void ResetFiles() {
    // Handles() returns a copy, so entries can be removed while looping. Slots keep their advanced
    // generations, so handles from before the reset stay stale.
    for (std::uint32_t h : Files().Handles()) Files().Remove(h);
}

// Unlike Descriptor, leaves the last error alone. The table still owns the descriptor, so the
// caller must not close it.
int FileDescriptor(HFILE file) {
    OpenFile *open = Files().Get(static_cast<std::uint32_t>(file));
    return open ? open->fd : -1;
}

}  // namespace vexa::platform

using vexa::platform::Descriptor;

HFILE _lopen(LPCSTR lpPathName, int iReadWrite) {
    if (!lpPathName) return HFILE_ERROR;
    int access = O_RDONLY;
    // Only the two lowest bits choose the access; other bits are ignored, and the value 3 opens
    // for reading.
    switch (iReadWrite & 3) {
    case OF_WRITE: access = O_WRONLY; break;
    case OF_READWRITE: access = O_RDWR; break;
    default: break;
    }
    return vexa::platform::Adopt(::open(lpPathName, access | O_CLOEXEC));
}

HFILE _lcreat(LPCSTR lpPathName, int iAttribute) {
    if (!lpPathName) return HFILE_ERROR;
    // Attribute 1 is read-only; the file is still opened for writing, as the platform does.
    mode_t mode = (iAttribute & 1) ? 0444 : 0644;
    // The mode applies only when the file is created, and the umask reduces it; an existing file
    // is emptied and keeps its permissions.
    return vexa::platform::Adopt(::open(lpPathName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
    int fd = Descriptor(hFile);
    // A null buffer is accepted when no bytes are asked for; the result is then 0.
    if (fd < 0 || (!lpBuffer && uBytes)) return static_cast<UINT>(HFILE_ERROR);
    // A short read is short: stop at the end of the file, not before.
    UINT done = 0;
    // Asking for 100 bytes of a 60-byte file reads 60, then 0, and returns 60.
    while (done < uBytes) {
        ssize_t n = ::read(fd, static_cast<char *>(lpBuffer) + done, uBytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
    int fd = Descriptor(hFile);
    if (fd < 0 || (!lpBuffer && uBytes)) return static_cast<UINT>(HFILE_ERROR);
    UINT done = 0;
    while (done < uBytes) {
        // write may take only part of the data, so the next round continues after the bytes
        // already written.
        ssize_t n = ::write(fd, lpBuffer + done, uBytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return static_cast<UINT>(HFILE_ERROR);
        }
        done += static_cast<UINT>(n);
    }
    return done;
}

LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
    int fd = Descriptor(hFile);
    if (fd < 0) return HFILE_ERROR;
    // Any origin other than current or end counts from the start of the file.
    int whence = iOrigin == FILE_CURRENT ? SEEK_CUR : iOrigin == FILE_END ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(fd, lOffset, whence);
    // Positions beyond what a 32-bit offset holds are refused rather than truncated.
    if (at < 0 || at > 0x7FFFFFFF) return HFILE_ERROR;
    return static_cast<LONG>(at);
}

HFILE _lclose(HFILE hFile) {
    // The removed object is a temporary that dies with this condition, and that closes the
    // descriptor. Closing the same handle again finds a stale entry and fails.
    if (!vexa::platform::Files().Remove(static_cast<std::uint32_t>(hFile))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HFILE_ERROR;
    }
    return 0;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName || ::unlink(lpFileName) != 0) {
        vexa::platform::SetErrorFromErrno();
        return FALSE;
    }
    // Reached only once the file is really gone; a failed delete returns earlier.
    vexa::platform::ForgetTemporaryFile(lpFileName);
    return TRUE;
}
