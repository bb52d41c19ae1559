#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>

#include "base/error.h"

namespace mira {

namespace {

// Closes the descriptor it holds when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and says whether the close succeeded.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

[[noreturn]] void cannotOpen(const std::string& path) { throw Error(formatMessage(msg::kCannotOpenFile, path)); }
[[noreturn]] void cannotCreate(const std::string& path) { throw Error(formatMessage(msg::kCannotCreateFile, path)); }

[[noreturn]] void tooLarge(const std::string& path, const char* message)
{
    throw Error(message != nullptr ? std::string(message) : formatMessage(msg::kCannotOpenFile, path));
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates a new, uniquely named file in folder; the name goes to tempPath.
// Mode 0666 lets the umask decide, as for any newly created file.
int createTemporary(const std::string& folder, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, "/.miranekuto-%ld-%u-%llx.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1), ticks & 0xFFFFFFFFull);
        tempPath = folder + name;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// Reads fd to its end, at most maxBytes (when not negative); sizeHint is
// the expected length, 0 when unknown.
std::vector<std::uint8_t> readToEnd(int fd, std::size_t sizeHint, std::int64_t maxBytes, const std::string& path,
                                    const char* tooLargeMessage)
{
    const bool limited = maxBytes >= 0;
    std::vector<std::uint8_t> bytes;
    try {
        // The size is a hint: the file may change while we read, and pipes
        // or devices report none, so read until the end either way. One byte
        // more than the size lets the first read after the data see the end.
        bytes.resize(sizeHint > 0 ? sizeHint + 1 : 65536);
        std::size_t used = 0;
        for (;;) {
            if (used == bytes.size())
                bytes.resize(used + std::max<std::size_t>(used, 65536));
            const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                cannotOpen(path);
            if (n == 0)
                break;
            used += static_cast<std::size_t>(n);
            if (limited && static_cast<std::int64_t>(used) > maxBytes)
                tooLarge(path, tooLargeMessage);
        }
        bytes.resize(used);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::int64_t maxBytes, const char* tooLargeMessage,
                                        bool streams)
{
    // Opened without blocking, so that a named pipe without a writer cannot
    // hang the open. A pipe or a device has no end we can rely on: it is read
    // only when the caller wants streams (the command line does).
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        cannotOpen(path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        cannotOpen(path);
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && !(streams && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))))
        cannotOpen(path);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        cannotOpen(path);
    if (maxBytes >= 0 && regular && st.st_size > maxBytes)
        tooLarge(path, tooLargeMessage);
    return readToEnd(fd.get(), regular ? static_cast<std::size_t>(st.st_size) : 0, maxBytes, path, tooLargeMessage);
}

std::vector<std::uint8_t> readStandardInput(std::int64_t maxBytes, const char* tooLargeMessage)
{
    return readToEnd(STDIN_FILENO, 0, maxBytes, "-", tooLargeMessage);
}

void writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // Replacing goes through the folder, so check the file's own permission
    // first: a file the user may not write is not replaced behind its back.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        cannotCreate(path);
    const std::string folder = folderOf(path);
    std::string tempPath;
    Fd fd(createTemporary(folder, tempPath));
    if (fd.get() < 0)
        cannotCreate(path);

    // A replaced file keeps its permissions; a new one has the umask's.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.get(), old.st_mode & 07777);

    const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written) {
        ::unlink(tempPath.c_str());
        throw Error(msg::kStreamWriteError);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        cannotCreate(path);
    }
    // Make the new name durable too; a failure here loses nothing written.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

}  // namespace mira
