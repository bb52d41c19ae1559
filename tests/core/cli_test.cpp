#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "raster/bmp_reader.h"
#include "render/build.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

const std::string kSample = "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

struct RunResult {
    int status;
    std::string out, err;
};

class CliTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("mira-cli-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return path(name);
    }
    static std::string read(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    RunResult run(const std::string& args, const std::string& stdinFile = "/dev/null") const
    {
        const std::string out = path("stdout"), err = path("stderr");
        const std::string cmd = std::string(MIRA_RENDER_EXE) + " " + args + " <" + stdinFile + " >" + out + " 2>" + err;
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read(out), read(err)};
    }
};

TEST_F(CliTest, RendersTheSampleLikeTheBuild)
{
    const std::string text = write("sample.txt", kSample);
    const RunResult r = run(text + " -o " + path("out.bmp"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap pic = loadBmpFile(path("out.bmp"));
    EXPECT_EQ(pic.Width(), 26 * 16) << "fitted to the longest line";
    EXPECT_EQ(pic.Height(), 4 * 16) << "the empty last line is no line";

    Bitmap expected;
    const VectorLines lines({"Useable words lists", "abcdefghijklmnopqrstuvwxyz", "0123456789",
                             "&\xD2=\xC4\xBB\xB5\xBC"});
    BuildInput in;
    in.lines = &lines;
    in.ClientWidth = 416;
    in.ClientHeight = 64;
    RenderContext context;
    build(expected, in, context);
    EXPECT_TRUE(pic == expected);

    // Standard input, LF breaks, BMP to standard output.
    const RunResult piped = run("-o -", write("lf.txt", "0123456789\n"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Bitmap fromStdout = decodeBmp({reinterpret_cast<const std::uint8_t*>(piped.out.data()), piped.out.size()});
    EXPECT_EQ(fromStdout.Width(), 160);
    EXPECT_EQ(fromStdout.Height(), 16);
}

TEST_F(CliTest, OptionsShapeThePicture)
{
    const std::string text = write("t.txt", "AB\r\n");
    ASSERT_EQ(run(text + " --cell 8 --size 40x20 --char-color '#ff0000' --back-color 0000ff -o " + path("a.bmp")).status, 0);
    const Bitmap a = loadBmpFile(path("a.bmp"));
    EXPECT_EQ(a.Width(), 40);
    EXPECT_EQ(a.Height(), 20);
    EXPECT_EQ(a.pixel(39, 19), 0x0000FFu) << "background";
    EXPECT_EQ(a.pixel(3, 3), 0xFF0000u) << "ink of A, squeezed into 8 pixels";

    ASSERT_EQ(run(text + " --scale 3 -o " + path("big.PNG")).status, 0);
    const std::string png = read(path("big.PNG"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 96u) << "width 32 × 3";
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 48u) << "height 16 × 3";
    EXPECT_EQ(png[24], 8) << "8-bit";
    EXPECT_EQ(png[25], 2) << "RGB";

    ASSERT_EQ(run("--utf8 -o " + path("u.bmp"), write("u.txt", "ｼ∞\n")).status, 0);
    EXPECT_EQ(loadBmpFile(path("u.bmp")).Width(), 3 * 16) << "ｼ is one byte, ∞ two";
}

TEST_F(CliTest, ReadsPipesAndSurvivesAClosedOutput)
{
    // A text from a pipe given by name (as a shell's process substitution
    // gives it), a UTF-8 byte-order mark dropped, "--" before a name.
    const std::string piped = write("bom.txt", "\xEF\xBB\xBF" "AB\n");
    const RunResult r = run("--utf8 -o " + path("p.bmp") + " -- /dev/stdin", piped);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(loadBmpFile(path("p.bmp")).Width(), 32);

    const std::string cmd = std::string(MIRA_RENDER_EXE) + " " + write("t.txt", std::string(3000, 'A')) +
                            " -o - 2>" + path("err") + " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]} >" +
                            path("status");
    ASSERT_EQ(std::system(("bash -c '" + cmd + "'").c_str()), 0);
    EXPECT_EQ(read(path("status")), "1\n") << "a write error, not a signal";
    EXPECT_EQ(read(path("err")), "ストリームへの書き込みエラー.\n");
}

TEST_F(CliTest, FailuresKeepTheOldOutputAndSayWhy)
{
    const std::string out = write("keep.bmp", "old picture");
    const std::string text = write("t.txt", "A");
    const std::string empty = write("empty.bmp", "");
    const std::string bad = write("bad.bmp", "not a bitmap but a line of text");
    struct Case {
        std::string args, message;
    } cases[] = {
        {path("missing.txt"), "ファイル " + path("missing.txt") + " は開けません."},
        {text + " --char-tile " + bad, "ビットマップイメージが不正です."},
        {text + " --back-tile " + empty, "ゼロによる除算."},
        {text + " --size 70000x70000", "システム リソースが足りません."},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args + " -o " + out);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.message + "\n") << c.args;
        EXPECT_EQ(read(out), "old picture") << c.args;
    }
    for (const std::string& usage : std::vector<std::string>{"", "-o", text + " -o x.bmp --cell 12",
                                                             "--char-color 000000 --char-tile t.bmp -o x.bmp", "--size 3 -o x.bmp", "--bogus -o x.bmp",
                                    "a b -o x.bmp", "--char-color 12345 -o x.bmp", "--scale 17 -o x.bmp"})
        EXPECT_EQ(run(usage).status, 2) << usage;
    const RunResult help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: miranekuto-render"), std::string::npos);
}

}  // namespace
}  // namespace mira
