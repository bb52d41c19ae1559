// SPDX-License-Identifier: MIT
// Where a save's bytes go: links are followed, devices, pipes and sockets are
// written straight through and stay what they were, folders are refused, and
// nothing but the finished file is ever left in the folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

#include "base/error.h"
#include "base/output_file.h"
#include "support/temp_folder.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kPicture = {'B', 'M', 1, 2, 3, 0, 255};

class Output : public ::testing::Test, protected test::TempFolder {
protected:
    Output() : TempFolder("mira-output") {}
    static std::string contents(const std::string& p) { return read(p); }
    static void save(const std::string& p)
    {
        OutputFile out(p);
        out.write(kPicture);
        out.commit();
    }
    static std::string picture() { return std::string(kPicture.begin(), kPicture.end()); }
};

TEST_F(Output, ALinkStaysALinkAndItsTargetGetsThePicture)
{
    std::ofstream(path("real.bmp")) << "old";
    fs::create_symlink("real.bmp", path("link.bmp"));
    fs::create_symlink("link.bmp", path("chain.bmp"));
    save(path("chain.bmp"));
    EXPECT_TRUE(fs::is_symlink(path("link.bmp")));
    EXPECT_TRUE(fs::is_symlink(path("chain.bmp")));
    EXPECT_EQ(contents(path("real.bmp")), picture());

    fs::create_symlink("new.bmp", path("dangling.bmp"));
    save(path("dangling.bmp"));
    EXPECT_TRUE(fs::is_symlink(path("dangling.bmp")));
    EXPECT_EQ(contents(path("new.bmp")), picture()) << "a dangling link creates its target";
    EXPECT_EQ(names(), (std::set<std::string>{"real.bmp", "link.bmp", "chain.bmp", "dangling.bmp", "new.bmp"}));
}

TEST_F(Output, APipeWithAReaderIsWrittenStraightThrough)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return contents(path("pipe")); });
    save(path("pipe"));
    EXPECT_EQ(reader.get(), picture());
    struct stat st {};
    ASSERT_EQ(::lstat(path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names(), std::set<std::string>{"pipe"});
}

TEST_F(Output, ASocketIsWrittenStraightThrough)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    auto reader = std::async(std::launch::async, [&] {
        const int c = ::accept(listener, nullptr, nullptr);
        std::string got;
        char buf[256];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        ::close(c);
        return got;
    });
    save(path("sock"));
    EXPECT_EQ(reader.get(), picture());
    ::close(listener);
    EXPECT_TRUE(fs::is_socket(path("sock")));
}

TEST_F(Output, ADeviceStaysADevice)
{
    // A node for the null device, made here so the test never touches /dev.
    if (::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root)";
    save(path("null"));
    struct stat st {};
    ASSERT_EQ(::lstat(path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(names(), std::set<std::string>{"null"});
}

TEST_F(Output, AFolderOrAMissingFolderFailsAtOnce)
{
    fs::create_directory(path("folder"));
    for (const std::string& p : {path("folder"), path("missing") + "/x.bmp"}) {
        try {
            OutputFile out(p);
            ADD_FAILURE() << "opened " << p;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "ファイル " + p + " を作成できません");
        }
    }
    EXPECT_EQ(names(), std::set<std::string>{"folder"});
}

// Whether this file system makes unnamed files, the way a save takes where it can.
bool unnamedFilesIn(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Both ways of making the temporary file: unnamed where the file system can,
// named beside the target where it cannot.
class OutputBothWays : public Output, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!GetParam() && !unnamedFilesIn(dir().string()))
            GTEST_SKIP() << "this file system makes no unnamed files";
        OutputFile::useNamedTemporariesOnly(GetParam());
    }
    void TearDown() override { OutputFile::useNamedTemporariesOnly(false); }
    bool named() const { return GetParam(); }
};

TEST_P(OutputBothWays, AnOutputNotCommittedLeavesTheOldFileAndNoTemporary)
{
    std::ofstream(path("old.bmp")) << "old";
    {
        OutputFile out(path("old.bmp"));
        out.write(kPicture);
        EXPECT_EQ(names().size(), named() ? 2u : 1u) << "the picture goes to a file beside the old one, named or not";
    }
    EXPECT_EQ(contents(path("old.bmp")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"old.bmp"});

    // Large writes pass the buffer; the file holds every byte in order.
    Bytes big(300000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 13);
    OutputFile out(path("old.bmp"));
    out.write(kPicture);
    out.write(big);
    out.write(kPicture);
    out.commit();
    Bytes expected = kPicture;
    expected.insert(expected.end(), big.begin(), big.end());
    expected.insert(expected.end(), kPicture.begin(), kPicture.end());
    EXPECT_EQ(contents(path("old.bmp")), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(names(), std::set<std::string>{"old.bmp"});
}

// A save ended by any signal, SIGKILL included for unnamed files, or by a
// folder renamed under it, leaves the old file and nothing else.
TEST_P(OutputBothWays, WhateverEndsASaveLeavesNothingBehind)
{
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                SIGABRT, SIGTRAP, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT, SIGILL};
#if !defined(__SANITIZE_ADDRESS__)
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});  // the sanitizers handle these themselves
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    if (!named())
        signals.push_back(SIGKILL);
    fs::create_directory(path("sub"));
    for (const int signal : signals) {
        for (const bool renameFolder : {false, true}) {
            std::ofstream(path("sub/old.bmp")) << "old";
            const pid_t child = ::fork();
            if (child == 0) {
                const struct rlimit noCore {
                    0, 0
                };
                ::setrlimit(RLIMIT_CORE, &noCore);
                OutputFile out(path("sub/old.bmp"));
                out.write(kPicture);
                if (renameFolder)
                    ::rename(path("sub").c_str(), path("moved").c_str());
                ::raise(signal);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string folder = renameFolder ? "moved" : "sub";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(path(folder)))
                left.insert(e.path().filename().string());
            EXPECT_EQ(left, std::set<std::string>{"old.bmp"})
                << "signal " << signal << (renameFolder ? ", folder renamed" : "");
            EXPECT_EQ(contents(path(folder + "/old.bmp")), "old");
            if (renameFolder)
                fs::rename(path("moved"), path("sub"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Temporary, OutputBothWays, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Named" : "Unnamed"; });

// The window's save cannot wait: a named pipe that nobody reads fails at once.
TEST_F(Output, TheWindowsSaveToAPipeWithoutAReaderFailsAtOnce)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    auto save = std::async(std::launch::async, [&] {
        OutputOptions options;
        options.waitForReader = false;
        try {
            OutputFile out(path("pipe"), options);
            return std::string("opened");
        } catch (const Error& e) {
            return std::string(e.what());
        }
    });
    if (save.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        const int unblock = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
        ADD_FAILURE() << "the save waited for a reader";
        save.wait();
        ::close(unblock);
        return;
    }
    EXPECT_EQ(save.get(), "ファイル " + path("pipe") + " を作成できません");
    EXPECT_EQ(names(), std::set<std::string>{"pipe"});
}

// A descriptor's name is written through what it opens, never taken as the
// name of a file to make: a deleted file stays deleted and gets the picture.
TEST_F(Output, DescriptorNamesWriteThroughWhatTheyOpen)
{
    const int held = ::open(path("gone").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ::unlink(path("gone").c_str());
    const std::string n = std::to_string(held);
    for (const std::string& name : {"/proc/self/fd/" + n, "/proc/thread-self/fd/" + n,
                                    "/proc/" + std::to_string(::getpid()) + "/fd/" + n, "/dev/fd/" + n}) {
        ASSERT_EQ(::ftruncate(held, 0), 0);
        ::lseek(held, 0, SEEK_SET);
        save(name);
        EXPECT_TRUE(names().empty()) << name;
        char got[16] = {};
        EXPECT_EQ(::pread(held, got, sizeof got, 0), static_cast<ssize_t>(kPicture.size())) << name;
    }
    // Another process's descriptor is reached by opening its name.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string other = "/proc/" + std::to_string(holder) + "/fd/" + n;
    ASSERT_EQ(::ftruncate(held, 0), 0);
    save(other);
    EXPECT_TRUE(names().empty()) << other;
    EXPECT_EQ(contents(other), picture());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(held);

    // A descriptor open only for reading cannot take the picture.
    const int reading = ::open("/dev/null", O_RDONLY);
    EXPECT_THROW(save("/dev/fd/" + std::to_string(reading)), Error);
    ::close(reading);
}

// Names as long as the system takes, as cat writes them: the temporary file's
// name never lengthens the user's, and a relative name is never made absolute.
TEST_F(Output, LongNamesAreWrittenAsTheyAreGiven)
{
    std::string folder = dir().string();
    const std::string part(200, 'f');
    while (folder.size() + part.size() + 1 < PATH_MAX - 200) {
        folder += "/" + part;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    const std::string longName = folder + "/" + std::string(PATH_MAX - 21 - folder.size() - 1, 'n');
    ASSERT_GE(longName.size(), 4070u);
    save(longName);
    EXPECT_EQ(contents(longName), picture());

    // Deeper than an absolute name can reach, entered one folder at a time.
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    save("deep.bmp");
    EXPECT_EQ(contents("deep.bmp"), picture());
    ::unlink("deep.bmp");
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(::chdir(".."), 0);
        ::rmdir(part.c_str());
    }
    ASSERT_EQ(::chdir(here), 0);
}

// A target that is a mount point (a container's bind-mounted output file)
// cannot be renamed over: the finished picture is copied into it.
TEST_F(Output, AMountPointGetsTheFinishedPictureInPlace)
{
    std::ofstream(path("outside.bmp")) << "old";
    std::ofstream(path("out.bmp")) << "";
    const std::string mount = "mount --bind " + path("outside.bmp") + " " + path("out.bmp") + " 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root and a mount namespace that allows it)";
    save(path("out.bmp"));
    const std::string got = contents(path("outside.bmp"));
    EXPECT_EQ(std::system(("umount " + path("out.bmp")).c_str()), 0);
    EXPECT_EQ(got, picture());
    EXPECT_EQ(names(), (std::set<std::string>{"outside.bmp", "out.bmp"}));
}

// A file the user may write but not replace (another user's file in a sticky
// folder, a file in a folder the user may not write) is written in place, as
// cat > writes it, once the picture is complete; its owner stays.
TEST_F(Output, AFileThatMayBeWrittenButNotReplacedIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users";
    constexpr uid_t kOther = 12345, kNobody = 65534;
    ::chmod(dir().c_str(), 0755);
    fs::create_directory(path("sticky"));
    ::chmod(path("sticky").c_str(), 01777);
    fs::create_directory(path("locked"));
    ::chmod(path("locked").c_str(), 0755);
    for (const std::string name : {"sticky/foreign.bmp", "locked/open.bmp"}) {
        std::ofstream(path(name)) << "an old picture, longer than the new one";
        ASSERT_EQ(::chown(path(name).c_str(), kOther, kOther), 0);
        ::chmod(path(name).c_str(), 0666);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
            try {
                OutputFile out(path(name));
                out.write(kPicture);
                out.commit();
            } catch (const Error&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << status;
        EXPECT_EQ(contents(path(name)), picture()) << name;
        struct stat st {};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOther) << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path(name)).parent_path()), fs::directory_iterator()),
                  1)
            << name << ": nothing beside it";
    }
}

}  // namespace
}  // namespace mira
