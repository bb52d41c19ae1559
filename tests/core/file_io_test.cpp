// SPDX-License-Identifier: MIT
// Whole-file reading and the safe replacement of files: a failed write
// leaves the old file as it was and no temporary file behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_io.h"
#include "base/output_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes bytes to path as every save does, through an OutputFile: a regular
// file is replaced only by a complete new one.
void writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // Only after write returns does commit run, so a write that throws never reaches commit; the
    // tests below check that such a failure leaves the old file and no other name in the folder.
    mira::OutputFile out(path);
    out.write(bytes);
    out.commit();
}

class FileIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named after the process id keeps separate test processes apart, and remove_all
        // first clears anything left by an earlier run that had the same id.
        dir_ = fs::path(::testing::TempDir()) / ("file_io_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Setup files are written with a plain ofstream, so preparing an old file never goes through
    // the code under test.
    static void put(const std::string& p, const Bytes& bytes)
    {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        // A missing file gives an empty Bytes, because the failed stream yields no characters.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Only entries directly in dir_ are listed; comparing this set with the expected names shows
    // that no temporary file was left behind.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.insert(e.path().filename().string());
        return out;
    }
    // Only mira::Error is caught, so any other exception still fails the test, and "(no failure)"
    // never matches an expected message.
    static std::string messageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const mira::Error& e) {
            return e.what();
        }
        return "(no failure)";
    }

    fs::path dir_;
};

// Byte i is (i*7+3) mod 256, for example 0→3, 1→10 and 37→6, so a stale or wrongly offset file
// does not match.
Bytes sample(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST_F(FileIo, ReadsTheWholeFile)
{
    // Sizes 0 and 1 are the edge cases; 200000 is a large file.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{200000}}) {
        put(path("f"), sample(size));
        EXPECT_EQ(mira::readWholeFile(path("f")), sample(size));
    }
}

TEST_F(FileIo, ReadsAFileThatReportsNoSize)
{
    // Files in /proc report size 0 but have contents.
    EXPECT_FALSE(mira::readWholeFile("/proc/self/status").empty());
}

TEST_F(FileIo, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so this test would hang if
    // readWholeFile waited.
    EXPECT_EQ(messageOf([&] { mira::readWholeFile(path("pipe")); }), "ファイル " + path("pipe") + " は開けません");
}

TEST_F(FileIo, CannotOpenNamesThePathAsGiven)
{
    // These are a missing file, a directory and a path below a missing folder; each message quotes
    // p exactly as given.
    for (const std::string& p : {path("missing"), dir_.string(), path("missing") + "/below"})
        EXPECT_EQ(messageOf([&] { mira::readWholeFile(p); }), "ファイル " + p + " は開けません");
}

TEST_F(FileIo, RefusesAFileLongerThanTheLimit)
{
    put(path("f"), sample(10));
    // The limit is inclusive: a 10-byte file passes with a limit of 10 and fails with 9, and the
    // third argument replaces the default message.
    EXPECT_EQ(mira::readWholeFile(path("f"), 10).size(), 10u);
    EXPECT_EQ(messageOf([&] { mira::readWholeFile(path("f"), 9, "too large"); }), "too large");
    EXPECT_EQ(messageOf([&] { mira::readWholeFile(path("f"), 9); }), "ファイル " + path("f") + " は開けません");
}

TEST_F(FileIo, WritesANewFileWithTheUsualMode)
{
    writeFileReplacing(path("new"), sample(1000));
    EXPECT_EQ(contents(path("new")), sample(1000));
    EXPECT_EQ(names(), std::set<std::string>{"new"});
    // The umask can only be read by setting it, so it is set to 0 and then restored; a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FileIo, ReplacesAnOldFileKeepingItsMode)
{
    put(path("old"), sample(5000));
    // 0600 differs from the usual 0666 & ~umask, so finding it afterwards shows that the old mode
    // was kept.
    ASSERT_EQ(::chmod(path("old").c_str(), 0600), 0);
    writeFileReplacing(path("old"), sample(3));
    EXPECT_EQ(contents(path("old")), sample(3));
    struct stat st {};
    ASSERT_EQ(::stat(path("old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    writeFileReplacing(path("old"), {});
    EXPECT_EQ(fs::file_size(path("old")), 0u);
    EXPECT_EQ(names(), std::set<std::string>{"old"});
}

TEST_F(FileIo, CannotCreateInAMissingFolder)
{
    const std::string p = path("no_such_folder") + "/x.bmp";
    EXPECT_EQ(messageOf([&] { writeFileReplacing(p, sample(4)); }), "ファイル " + p + " を作成できません");
    EXPECT_TRUE(names().empty());
}

TEST_F(FileIo, CannotCreateOverAFolder)
{
    fs::create_directory(path("folder"));
    put(path("folder") + "/inside", sample(4));
    const std::string p = path("folder");
    EXPECT_EQ(messageOf([&] { writeFileReplacing(p, sample(4)); }), "ファイル " + p + " を作成できません");
    // The folder and its file must survive the failed replacement untouched.
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(names(), std::set<std::string>{"folder"});
    EXPECT_EQ(contents(path("folder") + "/inside"), sample(4));
}

TEST_F(FileIo, AFailedWriteKeepsTheOldFile)
{
    put(path("old"), sample(100));
    // A file size limit makes the write fail (EFBIG), even for root.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process when a write passes RLIMIT_FSIZE; ignoring it makes the
    // write fail with EFBIG instead.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 64 bytes is well below the 1000 being written, so writing the new file fails partway.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = messageOf([&] { writeFileReplacing(path("old"), sample(1000)); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_EQ(message, "ストリームへの書き込みエラー");
    EXPECT_EQ(contents(path("old")), sample(100));
    EXPECT_EQ(names(), std::set<std::string>{"old"});
}

}  // namespace
