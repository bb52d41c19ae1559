// SPDX-License-Identifier: MIT
// OutputFile: a regular file replaced only when complete, everything else
// written straight through, and the cleanup of named temporary files on a signal.
#include "base/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/file_io.h"
#include "base/process_start.h"

namespace mira {
namespace {

// Named temporary files not yet renamed, for the signal handler to remove,
// each by its folder's descriptor and its name there (so a folder renamed
// meanwhile still loses it). A slot holds a name while its `used` flag is
// set; the handler only reads. Only the fallback for file systems without
// unnamed files needs them.
struct PendingSlot {
    std::atomic<bool> used{false};
    int folder = -1;
    char name[NAME_MAX + 1]{};
};
PendingSlot pending[8];

// Every signal whose default action ends the program and that a handler can
// catch: the ones a user or the system sends, the faults, the limits (a CPU
// time limit sends SIGXCPU first) and the real-time ones.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,   SIGTRAP, SIGXCPU,
                                  SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

void removePendingFiles()
{
    for (PendingSlot& slot : pending)
        if (slot.used.load())
            ::unlinkat(slot.folder, slot.name, 0);
}

// Removes the temporary files, then ends the program as the signal would
// have: the signal, blocked while this runs, comes again as soon as it returns
// (a fault by the instruction that made it).
void onEndingSignal(int signal)
{
    removePendingFiles();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void cleanUpOn(int signal)
{
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal, &sa, nullptr);
}

// Installed once, before the first named temporary file: the signals that end
// the program remove it first (unless the program handles or ignores them).
void cleanUpOnEndingSignals()
{
    static const bool done = [] {
        for (const int s : kEndingSignals)
            cleanUpOn(s);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            cleanUpOn(s);
        return true;
    }();
    (void)done;
}

PendingSlot* registerPending(int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return nullptr;
    for (PendingSlot& slot : pending) {
        if (slot.used.load())
            continue;
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.used.store(true);
        return &slot;
    }
    return nullptr;  // more saves at once than slots: only the signal cleanup is lost
}

// Blocks every signal that can be blocked while it lives: a temporary file is
// made and registered, or linked in and renamed, with nothing in between.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigfillset(&set);
        ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

bool isNumber(std::string_view s) { return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == s.npos; }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What a name of a descriptor stands for: one of this process's own
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N,
// /proc/<our pid>/fd/N, with or without task/<tid>), or a descriptor of
// another process (/proc/<pid>/fd/N), which only opening the name reaches.
struct DescriptorName {
    bool own = false;
    int fd = -1;
};

std::optional<DescriptorName> descriptorNamed(std::string_view path)
{
    if (path == "/dev/stdin")
        return DescriptorName{true, STDIN_FILENO};
    if (path == "/dev/stdout")
        return DescriptorName{true, STDOUT_FILENO};
    if (path == "/dev/stderr")
        return DescriptorName{true, STDERR_FILENO};
    if (startsWith(path, "/dev/fd/") && isNumber(path.substr(8)))
        return DescriptorName{true, std::stoi(std::string(path.substr(8)))};
    if (!startsWith(path, "/proc/"))
        return std::nullopt;
    std::string_view rest = path.substr(6);
    const auto slash = rest.find('/');
    if (slash == rest.npos)
        return std::nullopt;
    const std::string_view process = rest.substr(0, slash);
    rest = rest.substr(slash);
    if (startsWith(rest, "/task/")) {
        const auto end = rest.find('/', 6);
        if (end == rest.npos || !isNumber(rest.substr(6, end - 6)))
            return std::nullopt;
        rest = rest.substr(end);
    }
    if (!startsWith(rest, "/fd/") || !isNumber(rest.substr(4)))
        return std::nullopt;
    const bool own = process == "self" || process == "thread-self" ||
                     (isNumber(process) && std::stol(std::string(process)) == static_cast<long>(::getpid()));
    if (!own && !isNumber(process))
        return std::nullopt;
    return DescriptorName{own, std::stoi(std::string(rest.substr(4)))};
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.empty() ? "." : base;  // "folder/" names the folder itself
}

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

int openRetrying(int folder, const char* name, int flags)
{
    int fd = -1;
    do
        fd = ::openat(folder, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A name for a temporary file that no other save of any process picks.
std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char name[64];
    std::snprintf(name, sizeof name, ".miranekuto-%ld-%u-%llx.tmp", static_cast<long>(::getpid()), counter.fetch_add(1),
                  ticks & 0xFFFFFFFFull);
    return name;
}

// Copies the whole of `from` into `to` from its start.
bool copyFile(int from, int to)
{
    std::vector<std::uint8_t> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, {buffer.data(), static_cast<std::size_t>(n)}))
            return false;
        at += n;
    }
}

constexpr std::size_t kBufferSize = 1 << 16;

// Writes every byte of the pieces, in order, as few system calls as the
// pieces' count allows.
bool writeAllPieces(int fd, std::span<const std::span<const std::uint8_t>> pieces)
{
    std::size_t first = 0, skip = 0;  // the next byte: pieces[first], after skip bytes
    iovec vec[IOV_MAX];
    while (first < pieces.size()) {
        int count = 0;
        for (std::size_t i = first; i < pieces.size() && count < IOV_MAX; ++i) {
            const std::size_t from = i == first ? skip : 0;
            vec[count].iov_base = const_cast<std::uint8_t*>(pieces[i].data() + from);
            vec[count].iov_len = pieces[i].size() - from;
            ++count;
        }
        const ssize_t n = ::writev(fd, vec, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && vec[0].iov_len > 0))
            return false;
        auto left = static_cast<std::size_t>(n);
        while (first < pieces.size() && left >= pieces[first].size() - skip) {
            left -= pieces[first].size() - skip;
            ++first;
            skip = 0;
        }
        skip += left;
    }
    return true;
}
constexpr int kMaxLinks = 40;

bool unnamedTemporariesOff = false;

}  // namespace

void OutputFile::useNamedTemporariesOnly(bool on) { unnamedTemporariesOff = on; }

struct OutputFile::State {
    std::string shown;     // the name in messages
    int folder = -1;       // the folder of the regular file that is replaced or created
    std::string name;      // that file's name in it
    std::string tempName;  // a named temporary file in the folder; empty for an unnamed one or a stream
    bool temporary = false;
    int fd = -1;
    bool ownsFd = true;
    bool replacing = false;
    // A file we may write but not replace (a foreign file in a sticky folder,
    // a folder we may not write): held open from the start and written in
    // place at commit, as cat > writes it; -1 otherwise.
    int inPlace = -1;
    bool done = false;
    PendingSlot* slot = nullptr;
    std::vector<std::uint8_t> buffer;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (inPlace >= 0)
            ::close(inPlace);
        closeFd();
        removeTemporary();
        closeFolder();
    }

    [[noreturn]] void cannotCreate() const { throw Error(formatMessage(msg::kCannotCreateFile, shown)); }

    void flushBuffer()
    {
        if (!buffer.empty() && !writeAll(fd, buffer))
            throw Error(msg::kStreamWriteError);
        buffer.clear();
    }

    void removeTemporary() noexcept
    {
        if (!tempName.empty()) {
            ::unlinkat(folder, tempName.c_str(), 0);
            tempName.clear();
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

    void closeFolder() noexcept
    {
        if (folder >= 0)
            ::close(folder);
        folder = -1;
    }

    // Opens the folder that `path` names a file in, relative to `base` (a
    // link's own folder) when the path is relative, and keeps the file's name.
    void enterFolderOf(const std::string& path, int base)
    {
        const int opened =
            openRetrying(path[0] == '/' ? AT_FDCWD : base, folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        closeFolder();
        if (opened < 0)
            cannotCreate();
        folder = opened;
        name = baseNameOf(path);
    }

    // Writes through a descriptor's name: our own descriptor as it is (a
    // shell's redirection, perhaps appending), another process's by opening
    // what the name reaches.
    void openDescriptor(const DescriptorName& d, const std::string& path, bool waitForReader)
    {
        if (d.own) {
            const int flags = ::fcntl(d.fd, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0)
                cannotCreate();
            fd = ::fcntl(d.fd, F_DUPFD_CLOEXEC, 0);
        } else {
            fd = openRetrying(AT_FDCWD, path.c_str(),
                              O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | (waitForReader ? 0 : O_NONBLOCK));
            if (fd >= 0 && !waitForReader)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        if (fd < 0)
            cannotCreate();
    }

    // Whether the file `st` in the folder can be renamed over: the folder must
    // be ours to write, and a sticky one (/tmp) lets only the file's owner,
    // the folder's or a privileged user do it.
    bool canReplace(const struct stat& st) const
    {
        struct stat f {};
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstat(folder, &f) != 0)
            return false;
        const uid_t me = ::geteuid();
        return (f.st_mode & S_ISVTX) == 0 || me == 0 || st.st_uid == me || f.st_uid == me;
    }

    // Holds the target open to be written in place at commit; the picture is
    // made in a temporary file of the folder when we may write there, or else
    // of the system's folder for temporary files.
    void prepareInPlace()
    {
        inPlace = openRetrying(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (inPlace < 0)
            cannotCreate();
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0)
            return;
        const char* tmp = std::getenv("TMPDIR");
        const int other = openRetrying(AT_FDCWD, tmp && *tmp ? tmp : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (other < 0)
            cannotCreate();
        closeFolder();
        folder = other;
    }

    // Copies the finished picture over the target's bytes from its start and
    // cuts it to the picture's length.
    void writeInPlace()
    {
        const bool copied = ::ftruncate(inPlace, 0) == 0 && copyFile(fd, inPlace) && ::fsync(inPlace) == 0;
        const bool closed = ::close(inPlace) == 0;
        inPlace = -1;
        closeFd();
        removeTemporary();
        if (!copied || !closed)
            throw Error(msg::kStreamWriteError);
    }

    // Makes the file the picture is written to: an unnamed one in the
    // target's folder, linked in only by commit(), so that nothing is left
    // whatever ends the program; where the file system has none, a named one
    // beside the target that the ending signals remove.
    void createTemporary()
    {
        temporary = true;
        if (!unnamedTemporariesOff) {
            fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            if (fd >= 0)
                return;
        }
        cleanUpOnEndingSignals();
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const SignalsHeld held;
            const std::string candidate = temporaryName();
            fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                tempName = candidate;
                slot = registerPending(folder, tempName);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0)
            cannotCreate();
    }

    // Gives the finished temporary file the target's name: linked in (an
    // unnamed file) and renamed over the old file in one step, with no signal
    // in between. The file is closed first, so a late write error never
    // replaces the old picture. A target that cannot be renamed over (a mount
    // point) gets the finished picture copied into it in place.
    void moveIntoPlace()
    {
        int source = -1;
        {
            const SignalsHeld held;
            if (tempName.empty()) {
                const std::string candidate = temporaryName();
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                if (::linkat(AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
                    ::linkat(fd, "", folder, candidate.c_str(), AT_EMPTY_PATH) != 0)
                    cannotCreate();
                tempName = candidate;
            }
            const bool closed = ::close(fd) == 0;
            fd = -1;
            if (!closed)
                throw Error(msg::kStreamWriteError);
            if (::renameat(folder, tempName.c_str(), folder, name.c_str()) == 0) {
                tempName.clear();
                removeTemporary();  // frees the signal slot: the name is the target's now
                return;
            }
            if (errno != EBUSY)
                cannotCreate();
            source = openRetrying(folder, tempName.c_str(), O_RDONLY | O_CLOEXEC);
            removeTemporary();
            if (source < 0)
                cannotCreate();
        }
        const int target = openRetrying(folder, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        const bool copied = target >= 0 && copyFile(source, target) && ::fsync(target) == 0;
        ::close(source);
        if (target < 0)
            cannotCreate();
        if (::close(target) != 0 || !copied)
            throw Error(msg::kStreamWriteError);
    }
};

OutputFile::OutputFile(const std::string& path, const OutputOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.shown = options.shownName.empty() ? path : options.shownName;
    s.buffer.reserve(kBufferSize);
    ignoreWriteSignals();
    if (path == "-") {
        s.fd = STDOUT_FILENO;
        s.ownsFd = false;
        return;
    }
    if (path.empty())
        s.cannotCreate();

    // Follows a chain of symbolic links from folder to folder by descriptors,
    // so no name is ever longer than the user's own or than a link's text.
    std::string current = path;
    struct stat st {};
    bool exists = false;
    int base = AT_FDCWD;
    for (int hops = 0;; ++hops) {
        if (current.empty() || hops > kMaxLinks)
            s.cannotCreate();
        if (current[0] == '/') {
            if (const auto d = descriptorNamed(current)) {
                s.closeFolder();
                s.openDescriptor(*d, current, options.waitForReader);
                return;
            }
        }
        s.enterFolderOf(current, base);
        if (::fstatat(s.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                s.cannotCreate();
            break;  // a new file, or the target of a dangling link
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlinkat(s.folder, s.name.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            s.cannotCreate();
        current.assign(target.data(), static_cast<std::size_t>(n));
        base = s.folder;
    }

    if (exists) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // Written straight through, as a shell's redirection would. A
            // pipe's open waits for its reader, or, when the caller cannot
            // wait, fails at once without one.
            s.fd = openRetrying(s.folder, s.name.c_str(),
                                O_WRONLY | O_CLOEXEC | O_NOCTTY | (options.waitForReader ? 0 : O_NONBLOCK));
            if (s.fd < 0)
                s.cannotCreate();
            if (!options.waitForReader)
                ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) & ~O_NONBLOCK);
            s.closeFolder();
            return;
        }
        if (S_ISSOCK(st.st_mode)) {
            s.fd = connectToSocket(current[0] == '/' || base == AT_FDCWD ? current : path);
            if (s.fd < 0)
                s.cannotCreate();
            s.closeFolder();
            return;
        }
        if (!S_ISREG(st.st_mode))
            s.cannotCreate();  // a folder or a block device is never replaced
        // A file the user may not write is not replaced behind its back.
        if (::faccessat(s.folder, s.name.c_str(), W_OK, 0) != 0)
            s.cannotCreate();
        s.replacing = true;
        if (!s.canReplace(st))
            s.prepareInPlace();
    }

    s.createTemporary();
    if (s.replacing && s.inPlace < 0)
        ::fchmod(s.fd, st.st_mode & 07777);  // a replaced file keeps its permissions
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() noexcept
{
    State& s = *state_;
    if (s.done)
        return;
    s.done = true;
    if (s.inPlace >= 0)
        ::close(s.inPlace);
    s.inPlace = -1;
    s.closeFd();
    s.removeTemporary();
    s.closeFolder();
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

void OutputFile::writePieces(std::span<const std::span<const std::uint8_t>> pieces)
{
    State& s = *state_;
    std::size_t total = 0;
    for (const auto& piece : pieces)
        total += piece.size();
    if (s.done || total < kBufferSize) {
        ByteSink::writePieces(pieces);  // small: gathered in the buffer
        return;
    }
    s.flushBuffer();
    if (!writeAllPieces(s.fd, pieces))
        throw Error(msg::kStreamWriteError);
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
    if (!s.temporary) {
        s.done = true;
        const bool closed = !s.ownsFd || ::close(s.fd) == 0;
        s.fd = -1;
        if (!closed)
            throw Error(msg::kStreamWriteError);
        return;
    }
    if (s.inPlace >= 0) {
        try {
            s.writeInPlace();
        } catch (...) {
            abandon();
            throw;
        }
        s.done = true;
        s.closeFolder();
        return;
    }
    // Only a file that replaces an old one waits for the disk: then a crash
    // can leave the old picture or the new, never a half-written one.
    if (s.replacing && ::fsync(s.fd) != 0) {
        abandon();
        throw Error(msg::kStreamWriteError);
    }
    try {
        s.moveIntoPlace();
    } catch (...) {
        abandon();
        throw;
    }
    s.done = true;
    s.closeFolder();
}

}  // namespace mira
