// SPDX-License-Identifier: MIT
// Tests of saving onto a full or read-only device: the old file is kept.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "writers/bmp_writer.h"
#include "base/error.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

// Mounts a tmpfs of the given options on a new folder for the test's life;
// only root may, so tests skip without it.
class SmallDevice {
public:
    explicit SmallDevice(const char* options)
        : dir_(fs::temp_directory_path() / ("mira-dev-" + std::to_string(::getpid()) + "-" + std::to_string(next_++)))
    {
        fs::create_directories(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDevice()
    {
        if (mounted_)
            ::umount(dir_.c_str());
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool mounted() const { return mounted_; }
    const fs::path& dir() const { return dir_; }
    void remountReadOnly() { ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr); }

private:
    static inline int next_ = 0;
    fs::path dir_;
    bool mounted_ = false;
};

std::string contentsOf(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(FullDevice, AReadOnlyFolderCannotTakeTheFileAndKeepsTheOld)
{
    SmallDevice device("size=64k");
    if (!device.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string target = (device.dir() / "picture.bmp").string();
    std::ofstream(target, std::ios::binary) << "the old picture";
    device.remountReadOnly();
    Bitmap small;
    small.setSize(4, 4);
    try {
        saveBmpFile(small, target);
        ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + target + " を作成できません");
    }
    EXPECT_EQ(contentsOf(target), "the old picture");
}

// A save that runs out of room on the device must say so and leave the old
// file of that name as it was.
TEST(FullDevice, AFailedSaveKeepsTheOldFile)
{
    SmallDevice device("size=64k");
    if (!device.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string target = (device.dir() / "picture.bmp").string();
    std::ofstream(target, std::ios::binary) << "the old picture";

    Bitmap big;
    big.setSize(200, 200);  // 160 054 bytes: more than the device holds
    try {
        saveBmpFile(big, target);
        ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), msg::kStreamWriteError);
    }
    EXPECT_EQ(contentsOf(target), "the old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(device.dir()), fs::directory_iterator()), 1)
        << "no temporary left behind";

    Bitmap small;
    small.setSize(8, 8);
    EXPECT_NO_THROW(saveBmpFile(small, target)) << "a picture that fits is saved";
    EXPECT_EQ(fs::file_size(target), 54u + 4 * 64);
}

}  // namespace
}  // namespace mira
