// SPDX-License-Identifier: MIT
// Reading whole files and standard input with a size bound, and the small
// file helpers every output shares.
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "base/error.h"
#include "base/output_file.h"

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

[[noreturn]] void tooLarge(const std::string& path, const char* message)
{
    throw Error(message != nullptr ? std::string(message) : formatMessage(msg::kCannotOpenFile, path));
}

}  // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
        // or devices report none, so read until the end either way. A full
        // buffer grows only when a small probe read finds more, so a text of
        // exactly the expected size is never copied into a larger buffer.
        bytes.resize(sizeHint > 0 ? sizeHint : 65536);
        std::size_t used = 0;
        std::uint8_t probe[4096];
        for (;;) {
            const bool full = used == bytes.size();
            const ssize_t n =
                full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                cannotOpen(path);
            if (n == 0)
                break;
            if (limited && static_cast<std::int64_t>(used) + n > maxBytes)
                tooLarge(path, tooLargeMessage);
            if (full) {
                bytes.resize(used + std::max<std::size_t>(used, 65536));
                std::copy_n(probe, n, bytes.data() + used);
            }
            used += static_cast<std::size_t>(n);
        }
        bytes.resize(used);
    } catch (const std::bad_alloc&) {
        throw Error(msg::kOutOfResources);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& name, std::int64_t maxBytes, const char* tooLargeMessage,
                                        bool streams, const std::string& shownName)
{
    const std::string& path = shownName.empty() ? name : shownName;
    // Without streams, opened without blocking, so that a named pipe without a
    // writer cannot hang the open (the window refuses pipes and devices, which
    // have no end it can rely on). With streams (the command line), a named
    // pipe is opened as a shell reads it: the open waits for its writer.
    int handle = -1;
    do
        handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (streams ? 0 : O_NONBLOCK));
    while (handle < 0 && errno == EINTR);
    Fd fd(handle);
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

}  // namespace mira
