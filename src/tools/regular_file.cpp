/*
 * Reads and writes files by path only when the path turns out to be a regular file, and otherwise
 * hands back a phrase saying what it is. Reading and creating open without blocking and then ask
 * the open descriptor for its type, so the answer belongs to the file in use and not to a name
 * that may have changed. Writing goes through the creating function, which empties the file only
 * after that check. Failures come back as false or -1, with the reason in the caller's string.
 */
#include "tools/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexa::tools {
namespace {

// What a file that is not a regular one is, for the message.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    // Reached with a mode from lstat, or with the one passed for ELOOP; stat reports what a link
    // leads to.
    if (S_ISLNK(mode)) return "is a symbolic link, not a file";
    return "is not a regular file";
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool Fail(const std::string &, const std::string &why, std::string *error) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool ReadRegularFile(const std::string &path, std::vector<std::uint8_t> *out, std::string *error) {
    // Not blocking: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(path, std::strerror(errno), error);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string why = KindOf(info.st_mode);
        ::close(fd);
        return Fail(path, why, error);
    }
    out->clear();
    // The size only saves reallocations: the loop reads until end of file, whatever the size was
    // at fstat.
    out->reserve((std::size_t)info.st_size);
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may change errno.
            const int e = errno;
            ::close(fd);
            return Fail(path, std::strerror(e), error);
        }
        if (n == 0) break;
        out->insert(out->end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

int CreateRegularFile(const std::string &path, unsigned mode, std::string *error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Fail(path, KindOf(info.st_mode), error);
        return -1;
    }
    // No O_TRUNC here: emptying waits until the descriptor is known to be a regular file.
    // O_NONBLOCK makes a FIFO without a reader fail at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        Fail(path, errno == ELOOP ? KindOf(S_IFLNK) : std::strerror(errno), error);
        return -1;
    }
    // Checked on the open file, so that nothing put in its place since the look above counts.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        Fail(path, KindOf(info.st_mode), error);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Back in blocking mode, and the caller's to close.
    return fd;
}

bool WriteRegularFile(const std::string &path, const void *bytes, std::size_t size, unsigned mode, std::string *error) {
    int fd = CreateRegularFile(path, mode, error);
    if (fd < 0) return false;
    const char *at = static_cast<const char *>(bytes);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            const int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return Fail(path, std::strerror(e), error);
        }
        at += n;
        size -= (std::size_t)n;
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) return Fail(path, std::strerror(errno), error);
    return true;
}

bool AbsentOrRegularFile(const std::string &path, std::string *error, bool follow) {
    struct stat info {};
    // A link to a missing file counts as absent with `follow`, and as a symbolic link without it.
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return errno == ENOENT ? true : Fail(path, std::strerror(errno), error);
    return S_ISREG(info.st_mode) ? true : Fail(path, KindOf(info.st_mode), error);
}

}  // namespace vexa::tools
