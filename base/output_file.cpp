// SPDX-License-Identifier: MIT
#include "base/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "base/error.h"
#include "base/file_io.h"

namespace mira {
namespace {

// Temporary files not yet renamed, for the signal handler to remove. A slot
// holds a path while its `used` flag is set; the handler only reads.
struct PendingSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX]{};
};
PendingSlot pending[8];

void removePendingFiles()
{
    for (PendingSlot& slot : pending)
        if (slot.used.load())
            ::unlink(slot.path);
}

// Removes the temporary files, then ends the program as the signal would have.
void onTerminatingSignal(int signal)
{
    removePendingFiles();
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installed once, before the first temporary file: SIGINT, SIGTERM and SIGHUP
// clean up first (unless the program was started ignoring them); a file-size
// limit and a closed pipe become write errors instead of killing the program.
void protectFromSignals()
{
    static const bool done = [] {
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
                struct sigaction sa {};
                sa.sa_handler = onTerminatingSignal;
                sigemptyset(&sa.sa_mask);
                ::sigaction(s, &sa, nullptr);
            }
        }
        for (const int s : {SIGXFSZ, SIGPIPE}) {
            struct sigaction old {};
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                std::signal(s, SIG_IGN);
        }
        return true;
    }();
    (void)done;
}

PendingSlot* registerPending(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return nullptr;
    for (PendingSlot& slot : pending) {
        if (slot.used.load())
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        return &slot;
    }
    return nullptr;  // more saves at once than slots: only the signal cleanup is lost
}

// The name a chain of symbolic links ends at, whether or not it exists.
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return path;
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : folderOf(path) + "/" + target;
    }
    return path;
}

// The descriptor a name such as /dev/stdout, /dev/fd/3 or /proc/self/fd/3
// stands for, when it is open; -1 otherwise. Such a name is the caller's own
// descriptor (a shell's redirection, perhaps appending to a file), and is
// written as such, never replaced by a new file.
int descriptorNamed(const std::string& path)
{
    int fd = -1;
    if (path == "/dev/stdout")
        fd = STDOUT_FILENO;
    else if (path == "/dev/stderr")
        fd = STDERR_FILENO;
    else
        for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            const std::string_view p(prefix);
            if (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                path.find_first_not_of("0123456789", p.size()) == std::string::npos && path.size() - p.size() < 9)
                fd = std::stoi(path.substr(p.size()));
        }
    return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

// Blocks the signals that clean up, while a temporary file is made and
// registered, so that none can come between the two.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t saved_;
};

int connectToSocket(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

struct OutputFile::State {
    std::string path;       // as the user named it, for messages
    std::string finalPath;  // the regular file that is replaced or created
    std::string tempPath;   // empty when writing straight through
    int fd = -1;
    bool ownsFd = true;
    bool replacing = false;
    bool done = false;
    PendingSlot* slot = nullptr;
    std::vector<std::uint8_t> buffer;

    [[noreturn]] void cannotCreate() const { throw Error(formatMessage(msg::kCannotCreateFile, path)); }

    void flushBuffer()
    {
        if (!buffer.empty() && !writeAll(fd, buffer))
            throw Error(msg::kStreamWriteError);
        buffer.clear();
    }

    void removeTemporary() noexcept
    {
        if (!tempPath.empty()) {
            ::unlink(tempPath.c_str());
            tempPath.clear();
        }
        if (slot) {
            slot->used.store(false);
            slot = nullptr;
        }
    }

    void closeFd() noexcept
    {
        if (fd >= 0 && ownsFd)
            ::close(fd);
        fd = -1;
    }
};

OutputFile::OutputFile(const std::string& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.path = path;
    s.buffer.reserve(kBufferSize);
    protectFromSignals();
    if (path == "-") {
        s.fd = STDOUT_FILENO;
        s.ownsFd = false;
        return;
    }
    if (const int named = descriptorNamed(path); named >= 0) {
        s.fd = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (s.fd < 0)
            s.cannotCreate();
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // Written straight through, as a shell's redirection would; a
            // pipe's open waits for its reader.
            do
                s.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            while (s.fd < 0 && errno == EINTR);
            if (s.fd < 0)
                s.cannotCreate();
            return;
        }
        if (S_ISSOCK(st.st_mode)) {
            s.fd = connectToSocket(path);
            if (s.fd < 0)
                s.cannotCreate();
            return;
        }
        if (!S_ISREG(st.st_mode))
            s.cannotCreate();  // a folder or a block device is never replaced
        // A file the user may not write is not replaced behind its back.
        if (::access(path.c_str(), W_OK) != 0)
            s.cannotCreate();
        char resolved[PATH_MAX];
        s.finalPath = ::realpath(path.c_str(), resolved) ? std::string(resolved) : followLinks(path);
        s.replacing = true;
    } else {
        if (errno != ENOENT)
            s.cannotCreate();
        s.finalPath = followLinks(path);  // a dangling link creates its target
    }

    {
        const CleanupSignalsHeld held;
        s.fd = createTemporaryBeside(s.finalPath, s.tempPath);
        if (s.fd >= 0)
            s.slot = registerPending(s.tempPath);
    }
    if (s.fd < 0)
        s.cannotCreate();
    if (s.replacing)
        ::fchmod(s.fd, st.st_mode & 07777);  // a replaced file keeps its permissions
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() noexcept
{
    State& s = *state_;
    if (s.done)
        return;
    s.done = true;
    s.closeFd();
    s.removeTemporary();
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    State& s = *state_;
    if (s.done)
        throw Error(msg::kStreamWriteError);
    if (s.buffer.size() + bytes.size() > kBufferSize)
        s.flushBuffer();
    if (bytes.size() >= kBufferSize) {
        if (!writeAll(s.fd, bytes))
            throw Error(msg::kStreamWriteError);
        return;
    }
    s.buffer.insert(s.buffer.end(), bytes.begin(), bytes.end());
}

void OutputFile::commit()
{
    State& s = *state_;
    if (s.done)
        throw Error(msg::kStreamWriteError);
    try {
        s.flushBuffer();
    } catch (...) {
        abandon();
        throw;
    }
    s.done = true;
    if (s.tempPath.empty()) {
        const bool closed = !s.ownsFd || ::close(s.fd) == 0;
        s.fd = -1;
        if (!closed)
            throw Error(msg::kStreamWriteError);
        return;
    }
    // Only a file that replaces an old one waits for the disk: then a crash
    // can leave the old picture or the new, never a half-written one.
    const bool flushed = !s.replacing || ::fsync(s.fd) == 0;
    const bool closed = ::close(s.fd) == 0;
    s.fd = -1;
    if (!flushed || !closed) {
        s.removeTemporary();
        throw Error(msg::kStreamWriteError);
    }
    if (::rename(s.tempPath.c_str(), s.finalPath.c_str()) != 0) {
        s.removeTemporary();
        s.cannotCreate();
    }
    s.tempPath.clear();
    s.removeTemporary();  // frees the signal slot
}

}  // namespace mira
