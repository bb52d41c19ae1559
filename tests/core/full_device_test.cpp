#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "raster/bmp_writer.h"
#include "raster/error.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

// A save that runs out of room on the device must say so and leave the old
// file of that name as it was. Needs a small file system of our own: a tmpfs,
// which only root may mount.
TEST(FullDevice, AFailedSaveKeepsTheOldFile)
{
    const fs::path dir = fs::temp_directory_path() / ("mira-full-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    struct Unmount {
        fs::path dir;
        ~Unmount()
        {
            ::umount(dir.c_str());
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } unmount{dir};
    const std::string target = (dir / "picture.bmp").string();
    std::ofstream(target, std::ios::binary) << "the old picture";

    Bitmap big;
    big.setSize(200, 200);  // 160 054 bytes: more than the device holds
    try {
        SaveToFile(big, target);
        ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), msg::kStreamWriteError);
    }
    {
        std::ifstream f(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), "the old picture");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left behind";

    Bitmap small;
    small.setSize(8, 8);
    EXPECT_NO_THROW(SaveToFile(small, target)) << "a picture that fits is saved";
    EXPECT_EQ(fs::file_size(target), 54u + 4 * 64);
}

}  // namespace
}  // namespace mira
