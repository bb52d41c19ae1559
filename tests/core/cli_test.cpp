// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "raster/bmp_reader.h"
#include "support/temp_folder.h"
#include "render/build.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

const std::string kSample = "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

struct RunResult {
    int status;
    std::string out, err;
};

class CliTest : public ::testing::Test, protected test::TempFolder {
protected:
    CliTest() : TempFolder("mira-cli") {}
    RunResult run(const std::string& args, const std::string& stdinFile = "/dev/null") const
    {
        const std::string out = path("stdout"), err = path("stderr");
        const std::string cmd = std::string(MIRA_RENDER_EXE) + " " + args + " <" + stdinFile + " >" + out + " 2>" + err;
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read(out), read(err)};
    }
    // The renderer as a child of its own, started with args; its wait status
    // and peak resident memory come back. stdin, stdout and stderr are files.
    struct Child {
        pid_t pid;
        int wait(long* peakKiB = nullptr) const
        {
            int status = 0;
            struct rusage usage {};
            ::wait4(pid, &status, 0, &usage);
            if (peakKiB)
                *peakKiB = usage.ru_maxrss;
            return status;
        }
    };
    Child start(const std::vector<std::string>& args, const std::string& in = "/dev/null",
                const std::string& out = "/dev/null", const std::string& err = "/dev/null") const
    {
        std::vector<char*> argv{const_cast<char*>(MIRA_RENDER_EXE)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return {pid};
    }
};

// Memory figures mean nothing under the sanitizers, which keep their own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(CliTest, RendersTheSampleLikeTheBuild)
{
    const std::string text = write("sample.txt", kSample);
    const RunResult r = run(text + " -o " + path("out.bmp"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap pic = loadBmpFile(path("out.bmp"));
    EXPECT_EQ(pic.width(), 26 * 16) << "fitted to the longest line";
    EXPECT_EQ(pic.height(), 4 * 16) << "the empty last line is no line";

    Bitmap expected;
    const VectorLines lines({"Useable words lists", "abcdefghijklmnopqrstuvwxyz", "0123456789",
                             "&\xD2=\xC4\xBB\xB5\xBC"});
    BuildInput in;
    in.lines = &lines;
    in.clientWidth = 416;
    in.clientHeight = 64;
    RenderContext context;
    build(expected, in, context);
    EXPECT_TRUE(pic == expected);

    // Standard input, LF breaks, BMP to standard output.
    const RunResult piped = run("-o -", write("lf.txt", "0123456789\n"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Bitmap fromStdout = decodeBmp({reinterpret_cast<const std::uint8_t*>(piped.out.data()), piped.out.size()});
    EXPECT_EQ(fromStdout.width(), 160);
    EXPECT_EQ(fromStdout.height(), 16);
}

TEST_F(CliTest, OptionsShapeThePicture)
{
    const std::string text = write("t.txt", "AB\r\n");
    ASSERT_EQ(run(text + " --cell 8 --size 40x20 --char-color '#ff0000' --back-color 0000ff -o " + path("a.bmp")).status, 0);
    const Bitmap a = loadBmpFile(path("a.bmp"));
    EXPECT_EQ(a.width(), 40);
    EXPECT_EQ(a.height(), 20);
    EXPECT_EQ(a.pixel(39, 19), 0x0000FFu) << "background";
    EXPECT_EQ(a.pixel(3, 3), 0xFF0000u) << "ink of A, squeezed into 8 pixels";

    ASSERT_EQ(run(text + " --scale 3 -o " + path("big.PNG")).status, 0);
    const std::string png = read(path("big.PNG"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 96u) << "width 32 × 3";
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 48u) << "height 16 × 3";
    EXPECT_EQ(png[24], 1) << "two colours: 1 bit a pixel";
    EXPECT_EQ(png[25], 3) << "a palette";

    ASSERT_EQ(run("--utf8 -o " + path("u.bmp"), write("u.txt", "ｼ∞\n")).status, 0);
    EXPECT_EQ(loadBmpFile(path("u.bmp")).width(), 3 * 16) << "ｼ is one byte, ∞ two";
}

TEST_F(CliTest, EncodingChoosesHowTheTextIsRead)
{
    // ミラ and ﾄｻ: in code page 932 four bytes and two; in UTF-8 each character three bytes.
    const std::string cp932 = write("cp932.txt", "\x83\x7E\x83\x89\xC4\xBB\n");
    const std::string utf8 = write("utf8.txt", "\xE3\x83\x9F\xE3\x83\xA9\xEF\xBE\x84\xEF\xBD\xBB\n");
    const std::string bom = write("bom.txt", "\xEF\xBB\xBF\xE3\x83\x9F\xE3\x83\xA9\xEF\xBE\x84\xEF\xBD\xBB\n");
    const std::string pair = write("pair.txt", "\xC4\xBB\n");
    const std::string reference = path("reference.bmp");
    ASSERT_EQ(run("--encoding cp932 -o " + reference + " " + cp932).status, 0);
    struct Case {
        std::string args;
        bool sameAsReference;
        int width;
    } cases[] = {
        {cp932, true, 6 * 16},
        {utf8, true, 6 * 16},
        {bom, true, 6 * 16},
        {"--encoding utf8 " + utf8, true, 6 * 16},
        {"--utf8 " + bom, true, 6 * 16},
        {"--encoding auto " + utf8, true, 6 * 16},
        {"--encoding cp932 " + utf8, false, 12 * 16},
        {"--encoding utf8 " + cp932, false, 5 * 16},  // "?~???": three stray bytes and Ļ
        {pair, false, 2 * 16},                        // ﾄｻ stays two glyphs
        {"--encoding utf8 " + pair, false, 16},       // Ļ has no code page 932 form
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args + " -o " + path("e.bmp"));
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_EQ(loadBmpFile(path("e.bmp")).width(), c.width) << c.args;
        EXPECT_EQ(read(path("e.bmp")) == read(reference), c.sameAsReference) << c.args;
    }
    EXPECT_EQ(run("--encoding latin1 -o x.bmp " + cp932).status, 2);
    EXPECT_EQ(run("-o x.bmp " + cp932 + " --encoding").status, 2);

    const RunResult version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "miranekuto-render " MIRA_VERSION "\n");
}

TEST_F(CliTest, ReadsPipesAndSurvivesAClosedOutput)
{
    // A text from a pipe given by name (as a shell's process substitution
    // gives it), a UTF-8 byte-order mark dropped, "--" before a name.
    const std::string piped = write("bom.txt", "\xEF\xBB\xBF" "AB\n");
    const RunResult r = run("--utf8 -o " + path("p.bmp") + " -- /dev/stdin", piped);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(loadBmpFile(path("p.bmp")).width(), 32);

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

TEST_F(CliTest, OutputsThatAreNoRegularFileStayWhatTheyWere)
{
    const std::string text = write("t.txt", "HELLO\n");
    // Standard output by its name, through a pipe: the link in /dev stays a link.
    const std::string cmd = std::string(MIRA_RENDER_EXE) + " " + text + " -o /dev/stdout | cat >" + path("piped.bmp");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(loadBmpFile(path("piped.bmp")).width(), 80);
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    const RunResult null = run(text + " -o /dev/null");
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Standard output redirected to a file is that descriptor, not a file to
    // replace: two pictures appended after a header all stay.
    write("all", "header\n");
    const std::string twice = "for i in 1 2; do " + std::string(MIRA_RENDER_EXE) + " " + text +
                              " -o /dev/stdout; done >>" + path("all");
    ASSERT_EQ(std::system(twice.c_str()), 0);
    const std::string all = read(path("all"));
    const std::string one = read(path("piped.bmp"));
    EXPECT_EQ(all, "header\n" + one + one);
    EXPECT_EQ(names(), (std::set<std::string>{"t.txt", "piped.bmp", "all", "stdout", "stderr"}))
        << "no other file appeared";
}

TEST_F(CliTest, ANamedPipeIsReadWhenItsWriterComes)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::ofstream(path("fifo")) << "HELLO\n";
    });
    const RunResult r = run(path("fifo") + " -o " + path("x.bmp"));
    writer.join();
    ASSERT_EQ(r.status, 0) << r.err;
    const Bitmap pic = loadBmpFile(path("x.bmp"));
    EXPECT_EQ(pic.width(), 80);
    EXPECT_EQ(pic.height(), 16);
}

TEST_F(CliTest, ASignalDuringASaveRemovesTheTemporaryFileAndEndsTheProgram)
{
    const std::string text = write("t.txt", "HELLO\n");
    std::ofstream(path("old.bmp")) << "old picture";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const Child child = start({text, "--size", "16384x8192", "-o", path("old.bmp")});
        // The temporary file exists from the start: the output is opened first.
        for (int i = 0; i < 500 && names().size() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool saving = names().size() == 3;
        ::kill(child.pid, signal);
        ASSERT_TRUE(saving) << "no temporary file to clean up; signal " << signal;
        const int status = child.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        EXPECT_EQ(names(), (std::set<std::string>{"t.txt", "old.bmp"})) << "signal " << signal;
        EXPECT_EQ(read(path("old.bmp")), "old picture");
    }
}

TEST_F(CliTest, AFileSizeLimitIsAWriteErrorAndLeavesNothing)
{
    const std::string text = write("t.txt", "HELLO\n");
    const std::string cmd = "bash -c 'ulimit -f 8; exec " + std::string(MIRA_RENDER_EXE) + " " + text +
                            " --size 400x400 -o " + path("big.bmp") + "' 2>" + path("err");
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_EQ(read(path("err")), "ストリームへの書き込みエラー.\n");
    EXPECT_EQ(names(), (std::set<std::string>{"t.txt", "err"}));
}

TEST_F(CliTest, SaysWhatTheUserNeedsToKnow)
{
    const std::string text = write("t.txt", "A_\n");
    const RunResult empty = run(text + " --size 0x10 -o " + path("x.png"));
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "画像が空です (0 × 10)\n") << "the size asked for";

    // Without any font installed the text is drawn all the same, from the
    // built-in table, and there is nothing to warn about.
    std::ofstream(path("fonts.conf")) << "<?xml version=\"1.0\"?><fontconfig><dir>" << path("nofonts")
                                      << "</dir><cachedir>" << path("cache") << "</cachedir></fontconfig>";
    const std::string cmd = "FONTCONFIG_FILE=" + path("fonts.conf") + " " + MIRA_RENDER_EXE + " " + text + " -o " +
                            path("bare.bmp") + " 2>" + path("warn");
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
    EXPECT_EQ(read(path("warn")), "");
    const RunResult withFonts = run(text + " -o " + path("fonts.bmp"));
    ASSERT_EQ(withFonts.status, 0) << withFonts.err;
    EXPECT_EQ(read(path("bare.bmp")), read(path("fonts.bmp")));
}

// Peak memory in proportion to the work (bounds against regressions, from
// the kernel's own accounting of each child).
TEST_F(CliTest, MemoryStaysInProportionToTheWork)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' own memory hides the program's";
    const std::string text = write("t.txt", "HELLO\n");
    {
        std::ofstream breaks(path("lf.txt"), std::ios::binary);
        const std::string chunk(1 << 20, '\n');
        for (int i = 0; i < 64; ++i)
            breaks << chunk;
    }
    // A picture file of 54 bytes that claims 16384 × 16384 pixels.
    const std::uint8_t claim[54] = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 0x40, 0, 0,
                                    0, 0x40, 0, 0, 1, 0, 24};
    std::ofstream(path("claim.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(claim), sizeof claim);
    const std::string big = "16384x16384";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        long boundMiB;
    } cases[] = {
        {"64 MiB of line feeds on standard input", {"-o", path("lf.bmp")}, path("lf.txt"), 200},
        {"a 16384 × 16384 picture", {text, "--size", big, "-o", path("big.bmp")}, "/dev/null", 1200},
        {"the same to standard output", {text, "--size", big, "-o", "-"}, "/dev/null", 1200},
        {"the same as a transparent PNG", {text, "--size", big, "--back-color", "none", "-o", path("big.png")}, "/dev/null", 1200},
        {"tiles that claim pixels they do not hold",
         {text, "--size", big, "--char-tile", path("claim.bmp"), "--back-tile", path("claim.bmp"), "-o", path("t.bmp")},
         "/dev/null", 1300},
        {"an output that cannot be made", {text, "--size", big, "-o", path("missing/x.bmp")}, "/dev/null", 50},
    };
    for (const Case& c : cases) {
        long peakKiB = 0;
        const int status = start(c.args, c.in).wait(&peakKiB);
        EXPECT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_LE(peakKiB / 1024, c.boundMiB) << c.what;
        fs::remove(path("big.bmp"));
        fs::remove(path("big.png"));
        fs::remove(path("t.bmp"));
    }
}

}  // namespace
}  // namespace mira
