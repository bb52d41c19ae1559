// SPDX-License-Identifier: MIT
// Where a save's bytes go: links are followed, devices, pipes and sockets are
// written straight through and stay what they were, folders are refused, and
// nothing but the finished file is ever left in the folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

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

TEST_F(Output, AnOutputNotCommittedLeavesTheOldFileAndNoTemporary)
{
    std::ofstream(path("old.bmp")) << "old";
    {
        OutputFile out(path("old.bmp"));
        out.write(kPicture);
        EXPECT_EQ(names().size(), 2u) << "the picture goes to a file beside the old one";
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
}

}  // namespace
}  // namespace mira
