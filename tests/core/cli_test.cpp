// SPDX-License-Identifier: MIT
// miranekuto-render as a user runs it: options, formats, outputs, --read.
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
#include <map>
#include <random>
#include <set>
#include <thread>

#include "png_decode.h"
#include "raster/bmp_reader.h"
#include "writers/bmp_writer.h"
#include "support/images.h"
#include "support/temp_folder.h"
#include "render/build.h"
#include "render/glyphs.h"
#include "render/picture_text.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

const std::string kSample =
    "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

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
            const struct rlimit noCore {
                0, 0
            };
            ::setrlimit(RLIMIT_CORE, &noCore);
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
    const std::vector<std::string> lines(
        {"Useable words lists", "abcdefghijklmnopqrstuvwxyz", "0123456789", "&\xD2=\xC4\xBB\xB5\xBC"});
    BuildInput in;
    in.lines = lines;
    in.width = 416;
    in.height = 64;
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

// The PNG holds the BMP's pixels for every kind of picture the writer
// compresses its own way: text alone (wide cells, and narrow ones whose rows
// are filtered Up), enlarged, on a
// noise tile of many colours or of 16, on a smooth gradient (whose rows are
// filtered one by one), and with the paper or the ink transparent (where the
// BMP shows them white or black).
TEST_F(CliTest, ThePngHoldsTheBmpsPixelsInEveryWayItIsCompressed)
{
    // 20 lines of 60 bytes drawn from letters, digits, symbols and text bytes:
    // dense enough that narrow cells take the Up filter.
    std::uint32_t seed = 20;
    const auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const std::string pool =
        "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41";
    std::string text;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 60; ++j)
            text += pool[(random() >> 8) % pool.size()];
        text += "\r\n";
    }
    const std::string textFile = write("text.txt", text);
    std::vector<Pixel> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(random() >> 8);
    const auto tileFile = [&](const std::string& name, int w, int h, const std::function<Pixel(int, int)>& at) {
        const auto bytes = test::encodeBmp(test::imageOf(w, h, at));
        return write(name, std::string(bytes.begin(), bytes.end()));
    };
    const std::string noise = tileFile("noise.bmp", 32, 32, [&](int, int) { return random() >> 8; });
    const std::string noise16 = tileFile("noise16.bmp", 32, 32, [&](int, int) { return sixteen[random() >> 28]; });
    const std::string gradient = tileFile("gradient.bmp", 64, 64, [](int x, int y) {
        return static_cast<Pixel>((x * 4) << 16 | (y * 4) << 8 | (x + y) * 2);
    });
    struct Case {
        std::string options;        // for both outputs
        std::string pngOnly;        // for the PNG alone
        Pixel clear = kWhitePixel;  // the BMP's pixel where the PNG is transparent
    };
    const Case cases[] = {
        {"", ""},
        {"--cell 8", ""},
        {"--scale 4", ""},
        {"--scale 3 --cell 8", ""},
        {"--back-tile " + noise, ""},
        {"--back-tile " + noise16 + " --char-color ff0000", ""},
        {"--char-tile " + gradient + " --back-tile " + gradient + " --scale 2", ""},
        {"--size 1000x300", " --back-color none"},
        {"--cell 8", " --back-color none"},
        {"--cell 8 --scale 2", " --back-color none"},
        {"--back-tile " + gradient, " --char-color none", kBlackPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + c.pngOnly);
        const RunResult bmp = run(textFile + " " + c.options + " -o " + path("p.bmp"));
        const RunResult png = run(textFile + " " + c.options + c.pngOnly + " -o " + path("p.png"));
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        ASSERT_EQ(png.status, 0) << png.err;
        const Bitmap expected = loadBmpFile(path("p.bmp"));
        const std::string bytes = read(path("p.png"));
        const test::Rgba got = test::decodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.width, expected.width());
        ASSERT_EQ(got.height, expected.height());
        int wrong = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x) {
                const std::uint32_t p = got.at(x, y);
                const Pixel want = expected.pixel(x, y) & kColourBits;
                const bool same = (p >> 24) == 0 ? want == c.clear : p == (0xFF000000u | want);
                wrong += !same;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CliTest, OptionsShapeThePicture)
{
    const std::string text = write("t.txt", "AB\r\n");
    ASSERT_EQ(
        run(text + " --cell 8 --size 40x20 --char-color '#ff0000' --back-color 0000ff -o " + path("a.bmp")).status, 0);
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
    // The same text as Windows' Notepad saves "Unicode": UTF-16 after a byte-order mark, in both byte orders.
    const std::string utf16le = write("le.txt", std::string("\xFF\xFE\xDF\x30\xE9\x30\x84\xFF\x7B\xFF\x0A\x00", 12));
    const std::string utf16be = write("be.txt", std::string("\xFE\xFF\x30\xDF\x30\xE9\xFF\x84\xFF\x7B\x00\x0A", 12));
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
        {utf16le, true, 6 * 16},
        {utf16be, true, 6 * 16},
        {"--encoding cp932 " + utf16le, false, 10 * 16},  // the ten bytes before the line feed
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
    const std::string piped = write("bom.txt", "\xEF\xBB\xBF"
                                               "AB\n");
    const RunResult r = run("--utf8 -o " + path("p.bmp") + " -- /dev/stdin", piped);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(loadBmpFile(path("p.bmp")).width(), 32);

    const std::string cmd = std::string(MIRA_RENDER_EXE) + " " + write("t.txt", std::string(3000, 'A')) + " -o - 2>" +
                            path("err") + " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]} >" + path("status");
    ASSERT_EQ(std::system(("bash -c '" + cmd + "'").c_str()), 0);
    EXPECT_EQ(read(path("status")), "1\n") << "a write error, not a signal";
    EXPECT_EQ(read(path("err")), "miranekuto-render: ストリームへの書き込みエラー.\n");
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
        {write("wide.txt", std::string(20, 'A') + "\n" + std::string(4096, 'A') + "\n") + " --scale 16",
         "a picture of 1048576 × 512 pixels is larger than the limit of 268435456 pixels (16384 × 16384) at --scale "
         "16."},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args + " -o " + out);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, "miranekuto-render: " + c.message + "\n") << c.args;
        EXPECT_EQ(read(out), "old picture") << c.args;
    }
    for (const std::string& usage : std::vector<std::string>{
             "", "-o", text + " -o x.bmp --cell 12", "--char-color 000000 --char-tile t.bmp -o x.bmp",
             "--size 3 -o x.bmp", "--bogus -o x.bmp", "a b -o x.bmp", "--char-color 12345 -o x.bmp",
             "--scale 17 -o x.bmp", "--size 70000x70000 -o x.bmp", "--char-tile '' -o x.bmp",
             "--char-color \"$(printf '1\\n2\\033[2J')\" -o x.bmp"}) {
        // One line naming the problem, then where to read more; not the whole help.
        const RunResult r = run(usage);
        EXPECT_EQ(r.status, 2) << usage;
        EXPECT_EQ(r.err.rfind("miranekuto-render: ", 0), 0u) << usage << ": " << r.err;
        const auto problemEnd = r.err.find('\n');
        EXPECT_EQ(r.err.substr(problemEnd + 1), "Try 'miranekuto-render --help'.\n") << usage << ": " << r.err;
    }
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
    const std::string twice =
        "for i in 1 2; do " + std::string(MIRA_RENDER_EXE) + " " + text + " -o /dev/stdout; done >>" + path("all");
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

// Whether the child has a file of the folder open for writing: its output,
// named or not (an unnamed file shows as "#<inode> (deleted)").
bool writesInto(pid_t child, const std::string& folder, const std::string& except)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind(folder + "/", 0) == 0 && target != except)
            return true;
    }
    return false;
}

TEST_F(CliTest, ASignalDuringASaveLeavesNothingAndEndsTheProgram)
{
    const std::string text = write("t.txt", "HELLO\n");
    fs::create_directory(path("sub"));
    const std::string old = path("sub/old.bmp");
    std::ofstream(old) << "old picture";
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGKILL}) {
        for (const bool renameFolder : {false, true}) {
            const Child child = start({text, "--size", "16384x8192", "-o", old});
            // The output is opened first: the temporary file exists from the start.
            bool saving = false;
            for (int i = 0; i < 500 && !saving; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                saving = writesInto(child.pid, path("sub"), text);
            }
            if (renameFolder)
                fs::rename(path("sub"), path("moved"));
            ::kill(child.pid, signal);
            ASSERT_TRUE(saving) << "no save under way; signal " << signal;
            const int status = child.wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "signal " << signal << ", status " << status;
            const std::string folder = renameFolder ? "moved" : "sub";
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(path(folder)))
                left.insert(e.path().filename().string());
            EXPECT_EQ(left, std::set<std::string>{"old.bmp"})
                << "signal " << signal << ", folder renamed " << renameFolder;
            EXPECT_EQ(read(path(folder + "/old.bmp")), "old picture");
            if (renameFolder)
                fs::rename(path("moved"), path("sub"));
        }
    }
}

// The names in a folder once FUSE has let go of what the last process had
// open (it keeps a file removed while open as ".fuse_hidden..." until then).
std::set<std::string> settledNames(const std::string& folder)
{
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.clear();
        bool hidden = false;
        for (const auto& e : fs::directory_iterator(folder)) {
            names.insert(e.path().filename().string());
            hidden = hidden || e.path().filename().string().rfind(".fuse_hidden", 0) == 0;
        }
        if (!hidden)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return names;
}

// Every signal that ends the program and can be caught, the real-time ones
// and a CPU-time limit included, removes a named temporary file: on a file
// system without unnamed files (FUSE, through bindfs) one is all there is.
TEST_F(CliTest, EverySignalRemovesANamedTemporaryFile)
{
    fs::create_directory(path("real"));
    fs::create_directory(path("fuse"));
    if (std::system(("bindfs " + path("real") + " " + path("fuse") + " 2>" + path("bindfs.err")).c_str()) != 0)
        GTEST_SKIP() << "no FUSE file system to test on (bindfs: " << read(path("bindfs.err")) << ")";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("fusermount -u " + at).c_str()); }
    } unmount{path("fuse")};
    const std::string text = write("t.txt", "HELLO\n");
    const std::string old = path("fuse/old.bmp");
    std::ofstream(old) << "old picture";
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                SIGABRT, SIGTRAP, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT, SIGILL};
    if (!kSanitized)  // the sanitizers handle these themselves
        signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    for (const int signal : signals) {
        const Child child = start({text, "--size", "16384x8192", "-o", old});
        bool saving = false;
        for (int i = 0; i < 500 && !saving; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            saving = writesInto(child.pid, path("fuse"), text);
        }
        ::kill(child.pid, signal);
        ASSERT_TRUE(saving) << "no save under way; signal " << signal;
        const int status = child.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        EXPECT_EQ(settledNames(path("real")), std::set<std::string>{"old.bmp"}) << "signal " << signal;
        EXPECT_EQ(read(old), "old picture");
    }
    // A CPU-time limit: its soft limit sends SIGXCPU, which removes the file too.
    // A tile of random colours makes a true-colour picture, seconds of work.
    std::uint32_t seed = 5;
    saveBmpFile(test::imageOf(64, 64, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 8; }),
                path("noise.bmp"));
    const std::string cmd = "bash -c 'ulimit -S -t 1; exec " + std::string(MIRA_RENDER_EXE) + " " + text +
                            " --size 16384x16384 --back-tile " + path("noise.bmp") + " -o " + path("fuse/old.png") +
                            "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    EXPECT_FALSE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
    EXPECT_EQ(settledNames(path("real")), std::set<std::string>{"old.bmp"}) << "after the CPU-time limit";
}

TEST_F(CliTest, AFileSizeLimitIsAWriteErrorAndLeavesNothing)
{
    const std::string text = write("t.txt", "HELLO\n");
    const std::string cmd = "bash -c 'ulimit -f 8; exec " + std::string(MIRA_RENDER_EXE) + " " + text +
                            " --size 400x400 -o " + path("big.bmp") + "' 2>" + path("err");
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_EQ(read(path("err")), "miranekuto-render: ストリームへの書き込みエラー.\n");
    EXPECT_EQ(names(), (std::set<std::string>{"t.txt", "err"}));
}

TEST_F(CliTest, SaysWhatTheUserNeedsToKnow)
{
    const std::string text = write("t.txt", "A_\n");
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

// A picture without pixels is a file of 0 bytes in every format, as the
// window saves one, and replaces what was there.
TEST_F(CliTest, AnEmptyPictureIsAnEmptyFileInEveryFormat)
{
    const std::string text = write("t.txt", "A_\n");
    struct Case {
        const char* name;
        const char* args;
    } cases[] = {
        {"x.bmp", ""},
        {"x.png", ""},
        {"x.png", "--back-color none"},
        {"x.svg", ""},
        {"x.svg", "--char-color none --back-tile " MIRA_SOURCE_DIR "/assets/kigou.bmp"},
    };
    for (const Case& c : cases)
        for (const char* size : {"0x5", "5x0", "0x0"}) {
            write(c.name, "old picture");
            const RunResult r = run(text + " --size " + size + " --scale 2 " + c.args + " -o " + path(c.name));
            EXPECT_EQ(r.status, 0) << c.name << " " << c.args << " " << size << ": " << r.err;
            EXPECT_EQ(r.err, "") << c.name << " " << c.args << " " << size;
            EXPECT_EQ(read(path(c.name)), "") << c.name << " " << c.args << " " << size;
        }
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
    const std::uint8_t claim[54] = {'B', 'M', 54, 0, 0,    0, 0, 0, 0,    0, 54, 0, 0, 0, 40,
                                    0,   0,   0,  0, 0x40, 0, 0, 0, 0x40, 0, 0,  1, 0, 24};
    std::ofstream(path("claim.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(claim), sizeof claim);
    const std::string big = "16384x16384";
    // 118 bytes that claim 268,435,456 × 1 pixels: the row the file cuts short is zeros, which cost nothing.
    std::string wide(118, '\0');
    const std::uint8_t wideHeader[] = {'B', 'M', 118,  0, 0, 0, 0, 0, 0, 0,  54, 0, 0, 0, 40, 0,  0, 0, 0,
                                       0,   0,   0x10, 1, 0, 0, 0, 1, 0, 24, 0,  0, 0, 0, 0,  64, 0, 0, 0};
    std::copy(std::begin(wideHeader), std::end(wideHeader), wide.begin());
    for (std::size_t i = 54; i < wide.size(); ++i)
        wide[i] = static_cast<char>(i * 37);
    write("wide.bmp", wide);
    // 64 MiB of UTF-8 Japanese in long lines: only the lines drawn are converted.
    {
        std::ofstream japanese(path("ja.txt"), std::ios::binary);
        std::string line;
        for (int i = 0; i < 20000; ++i)
            line += "\xE6\xBC\xA2";  // 漢
        line += "\n";
        for (std::size_t written = 0; written < (std::size_t{64} << 20) - line.size(); written += line.size())
            japanese << line;
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        long boundMiB;
    } cases[] = {
        {"64 MiB of line feeds on standard input", {"-o", path("lf.bmp")}, path("lf.txt"), 200},
        // A BMP is written a band at a time as it is built.
        {"a 16384 × 16384 picture", {text, "--size", big, "-o", path("big.bmp")}, "/dev/null", 40},
        {"the same to standard output", {text, "--size", big, "-o", "-"}, "/dev/null", 40},
        {"the same as a transparent PNG",
         {text, "--size", big, "--back-color", "none", "-o", path("big.png")},
         "/dev/null",
         1200},
        {"tiles that claim pixels they do not hold",
         {text, "--size", big, "--char-tile", path("claim.bmp"), "--back-tile", path("claim.bmp"), "-o", path("t.bmp")},
         "/dev/null",
         40},
        {"a tiny picture file claiming 268,435,456 × 1 pixels as a tile",
         {text, "--char-tile", path("wide.bmp"), "--back-tile", path("wide.bmp"), "-o", path("t.bmp")},
         "/dev/null",
         60},
        {"64 MiB of UTF-8 text", {path("ja.txt"), "--size", "1920x1080", "-o", path("ja.bmp")}, "/dev/null", 140},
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
        fs::remove(path("ja.bmp"));
    }
}

// A program started with standard error closed still writes its diagnostics
// nowhere but to standard error: a missing face's warning and the font
// library's own never reach the picture.
TEST_F(CliTest, AClosedStandardErrorKeepsDiagnosticsOutOfThePicture)
{
    const std::string text = write("t.txt", "A_\n");
    const std::string env = "FONTCONFIG_FILE=" + path("missing.conf") + " ";
    ASSERT_EQ(std::system((env + MIRA_RENDER_EXE + " " + text + " -o " + path("open.bmp") + " 2>/dev/null").c_str()),
              0);
    for (const std::string closed : {"2>&-", "2>&- 1>&-", "0<&- 2>&-"}) {
        const int rc =
            std::system((env + MIRA_RENDER_EXE + " " + text + " -o " + path("x.bmp") + " " + closed).c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << closed;
        EXPECT_EQ(read(path("x.bmp")), read(path("open.bmp"))) << closed;
    }
}

// A closed standard output or input fails as it fails for cat: the picture
// written to it, or the text read from it, is an error with its message.
TEST_F(CliTest, AClosedStandardOutputOrInputIsAnError)
{
    const std::string text = write("t.txt", "A_\n");
    ASSERT_EQ(run(text + " -o " + path("t.png")).status, 0);
    struct Case {
        std::string args, message;
    } cases[] = {
        {text + " -o - >&-", "ストリームへの書き込みエラー."},
        {text + " -o /dev/stdout >&-", "ファイル /dev/stdout を作成できません."},
        {"--read " + path("t.png") + " >&-", "ストリームへの書き込みエラー."},
        {"-o " + path("x.bmp") + " <&-", "ファイル - は開けません."},
        {"- -o " + path("x.bmp") + " <&-", "ファイル - は開けません."},
    };
    for (const Case& c : cases) {
        const int rc =
            std::system(("bash -c '" + std::string(MIRA_RENDER_EXE) + " " + c.args + "' 2>" + path("err")).c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.args << ": " << rc;
        EXPECT_EQ(read(path("err")), "miranekuto-render: " + c.message + "\n") << c.args;
        EXPECT_FALSE(fs::exists(path("x.bmp"))) << c.args;
    }
}

// A name given relative to a folder deeper than an absolute name can reach is
// opened as given, as cat opens it; messages still show the full path.
TEST_F(CliTest, ARelativeNameInADeepFolderIsWrittenAsGiven)
{
    const std::string part(250, 'd');
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir().c_str()) != 0)
            ::_exit(10);
        for (int i = 0; i < 20; ++i)
            if (::mkdir(part.c_str(), 0700) != 0 || ::chdir(part.c_str()) != 0)
                ::_exit(11);
        std::ofstream("t.txt") << "HELLO\n";
        const int out = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 2);
        ::execl(MIRA_RENDER_EXE, MIRA_RENDER_EXE, "t.txt", "-o", "deep.bmp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Back down one folder at a time to read the picture and clean up.
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir().c_str()), 0);
    int depth = 0;
    while (depth < 20 && ::chdir(part.c_str()) == 0)
        ++depth;
    EXPECT_EQ(depth, 20);
    EXPECT_EQ(loadBmpFile("deep.bmp").width(), 80) << read("err");
    for (const char* name : {"deep.bmp", "t.txt", "err"})
        ::unlink(name);
    for (; depth > 0; --depth) {
        ASSERT_EQ(::chdir(".."), 0);
        ::rmdir(part.c_str());
    }
    ASSERT_EQ(::chdir(here), 0);
}

// The PNG and SVG writers need the picture and a buffer of their own that
// does not grow with it: a row of 2^28 pixels in more than 256 colours, and
// an SVG whose tile is far larger than what it shows, which costs what the
// same picture as a BMP costs.
TEST_F(CliTest, WritersNeedThePictureAndABoundedBuffer)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' own memory hides the program's";
    const std::string text = write("t.txt", "HELLO\n");
    const auto noise = [&](const std::string& name, int w, int h) {
        std::uint32_t seed = 99;
        const auto bytes = mira::test::encodeBmp(
            mira::test::imageOf(w, h, [&](int, int) { return (seed = seed * 1664525u + 1013904223u) >> 8; }));
        return write(name, std::string(bytes.begin(), bytes.end()));
    };
    const std::string wideTile = noise("wide.bmp", 512, 1), bigTile = noise("big.bmp", 16384, 1024);
    const auto peakMiB = [&](const std::vector<std::string>& args) {
        long peakKiB = 0;
        const int status = start(args).wait(&peakKiB);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args.back() << ": status " << status;
        return peakKiB / 1024;
    };

    // 1 GiB of picture; its rows are 805 MB each in the file.
    EXPECT_LE(peakMiB({text, "--size", "268435456x1", "--back-tile", wideTile, "-o", path("wide.png")}), 1024 + 200);
    std::ifstream png(path("wide.png"), std::ios::binary);
    std::string header(26, '\0');
    png.read(header.data(), 26);
    EXPECT_EQ(header.substr(12, 14), std::string("IHDR\x10\0\0\0\0\0\0\x01\x08\x02", 14)) << "268435456 × 1, 8-bit RGB";
    png.close();
    fs::remove(path("wide.png"));

    const std::vector<std::string> picture{text, "--size", "16384x64", "--back-tile", bigTile, "-o"};
    const auto with = [&](const std::string& out) {
        auto args = picture;
        args.push_back(path(out));
        return args;
    };
    const long bmp = peakMiB(with("x.bmp")), svg = peakMiB(with("x.svg"));
    EXPECT_LE(svg, bmp + 16) << "the SVG costs " << svg << " MiB, the BMP " << bmp << " MiB";
}

// The PNG chunks of a file: type and data, in order.
std::vector<std::pair<std::string, std::string>> pngChunks(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
        chunks.emplace_back(file.substr(at + 4, 4), file.substr(at + 8, n));
        at += 12 + n;
    }
    return chunks;
}

// What reading the cells gives for a byte: a glyph its upper-case letter (I
// and O for the glyphs they share with 1 and 0), a byte with a character of
// its own that character, every other byte the blank box of a space.
char readBack(std::uint8_t b)
{
    if (classifyByte(b).cls != GlyphClass::Other) {
        const auto upper = static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
        return upper == '1' ? 'I' : upper == '0' ? 'O' : upper;
    }
    return (b > 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF) ? static_cast<char>(b) : ' ';
}

// Random lines of code page 932: glyph bytes in both cases, symbols, ASCII
// punctuation, half-width katakana, double-byte characters, spaces.
std::vector<std::string> randomLines(std::mt19937& random, int count)
{
    static const std::string pieces[] = {
        "a", "Z", "m",    "Q",    "i",    "I",    "1",        "o",        "O",        "0",       "7",
        "&", "=", "\xD2", "\xC4", "\xBB", "\xB5", "\xBC",     " ",        "!",        "_",       "{",
        "~", ",", "\\",   "\xB1", "\xDF", "\xA1", "\x93\xFA", "\x96\x7B", "\x82\xA0", "\x81\x40"};
    std::vector<std::string> lines(static_cast<std::size_t>(count));
    for (auto& l : lines) {
        const int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int i = 0; i < length; ++i)
            l += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

// The text that reading the pixels of the lines' picture gives.
std::string readBackText(std::vector<std::string> lines)
{
    for (auto& l : lines) {
        for (auto& c : l)
            c = readBack(static_cast<std::uint8_t>(c));
        l.erase(l.find_last_not_of(' ') + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    const std::string text = pictureText(lines);
    return text.empty() ? text : text + "\n";
}

// Random texts rendered and read back from their pixels, at several scales,
// both cell widths and all kinds of two fills, and from the text they keep.
TEST_F(CliTest, PicturesAreReadBackAtEveryScaleAndInAnyTwoColours)
{
    struct Case {
        const char* name;
        int scale, cell;
        const char* fills;
    } cases[] = {
        {"a.png", 1, 16, ""},
        {"b.bmp", 1, 8, ""},
        {"c.png", 2, 8, "--char-color ff0000 --back-color 00ff00"},
        {"d.bmp", 3, 16, "--char-color ffffff --back-color 000000"},  // light ink on dark paper
        {"e.png", 5, 16, "--char-color none --back-color 123456"},
        {"f.png", 7, 8, "--char-color abcdef --back-color none"},
        {"g.bmp", 16, 16, "--char-color 010101 --back-color 000000"},  // two colours a bit apart
        {"h.png", 11, 8, "--char-color 00ff00 --back-color 00ff01"},
    };
    std::mt19937 random(23);
    for (const Case& c : cases) {
        const auto lines = randomLines(random, std::uniform_int_distribution<int>(1, 5)(random));
        const std::string text = write("t.txt", joined(lines));
        const std::string picture = path(c.name);
        const std::string what = std::string(c.name) + " of\n" + joined(lines);
        ASSERT_EQ(run("--encoding cp932 " + text + " --scale " + std::to_string(c.scale) + " --cell " +
                      std::to_string(c.cell) + " " + c.fills + " -o " + picture)
                      .status,
                  0)
            << what;
        const RunResult fromPixels = run("--read " + picture + " --no-text");
        EXPECT_EQ(fromPixels.status, 0) << what << fromPixels.err;
        EXPECT_EQ(fromPixels.out, readBackText(lines)) << what;
        EXPECT_EQ(fromPixels.err, "") << what;
        const RunResult kept = run("--read=" + picture);
        EXPECT_EQ(kept.out, fs::path(picture).extension() == ".png" ? pictureText(lines) + "\n" : readBackText(lines))
            << what;
        // A cell width that was not drawn reads nothing but a message.
        if (c.cell == 8) {
            EXPECT_EQ(run("--read " + picture + " --no-text --cell 16").status, 1) << what;
        }
        // The same picture as other programs write PNGs: RGB, 16-bit, interlaced.
        if (fs::path(picture).extension() == ".bmp")
            for (const char* form : {"PNG24:", "PNG48:", "-interlace PNG PNG24:"}) {
                const std::string converted = path("converted.png");
                const std::string cmd = "convert " + picture + " " + form + converted;
                ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
                EXPECT_EQ(run("--read " + converted).out, readBackText(lines)) << what << form;
            }
    }
    // Blank pictures and a file of 0 bytes are empty texts.
    ASSERT_EQ(run(write("b.txt", "  \n\n") + " --size 64x64 -o " + path("blank.png")).status, 0);
    write("empty.png", "");
    for (const char* name : {"blank.png", "empty.png"}) {
        const RunResult r = run("--read " + path(name) + " --no-text");
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
}

// A PNG keeps the text as drawn in UTF-8 and names the program; an SVG keeps
// it in its title, description and an invisible text layer over the cells.
// --no-text keeps none of it.
TEST_F(CliTest, PicturesKeepTheTextAsDrawn)
{
    // Cut at 401 lines, each at 4,096 bytes; "<" and "&" escaped in the SVG;
    // a control byte kept as its stand-in.
    std::string source = "Abc & <x> \x01\xB1\r\n\x93\xFA\x96\x7B y\r\n";
    for (int i = 2; i < 410; ++i)
        source += "L" + std::to_string(i) + "\n";
    source[source.find("L400")] = 'z';
    const std::string text = write("t.txt", source);
    std::string drawn = "Abc & <x> \uF781\uFF71\n日本 y";
    for (int i = 2; i < 401; ++i)
        drawn += "\nL" + std::to_string(i);
    drawn.replace(drawn.find("L400"), 1, "z");

    ASSERT_EQ(run(text + " --encoding cp932 -o " + path("t.png")).status, 0);
    ASSERT_EQ(run(text + " --encoding cp932 --back-color none -o " + path("n.png") + " --no-text").status, 0);
    std::map<std::string, std::string> kept, none;
    for (const auto& [type, data] : pngChunks(read(path("t.png"))))
        kept.emplace(type == "IHDR" || type == "iTXt" || type == "tEXt" ? type + " " + data.substr(0, data.find('\0'))
                                                                        : type,
                     data);
    for (const auto& [type, data] : pngChunks(read(path("n.png"))))
        none.emplace(type + " " + data.substr(0, data.find('\0')), data);
    EXPECT_EQ(kept["iTXt Description"], std::string("Description\0\0\0\0\0", 16) + drawn);
    EXPECT_EQ(kept["tEXt Software"], std::string("Software\0", 9) + "miranekuto-render " MIRA_VERSION);
    EXPECT_EQ(none.count("iTXt Description"), 0u);
    EXPECT_EQ(none["tEXt Software"], kept["tEXt Software"]);
    EXPECT_EQ(run("--read " + path("t.png")).out, drawn + "\n");

    ASSERT_EQ(run(text + " --encoding cp932 --cell 8 -o " + path("t.svg")).status, 0);
    const std::string svg = read(path("t.svg"));
    EXPECT_NE(svg.find("<title>Abc &amp; &lt;x&gt; \uF781\uFF71</title\n>"), std::string::npos);
    EXPECT_NE(svg.find("<desc>Abc &amp; &lt;x&gt; \uF781\uFF71\n日本 y\nL2\n"), std::string::npos);
    // Each character over its first cell: a double-byte one covers two.
    EXPECT_NE(svg.find("<text style=\"white-space:pre\" x=\"0 8 16 24 32 40 48 56 64 72 80 88\" y=\"14\">Abc &amp; "
                       "&lt;x&gt; \uF781\uFF71</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("<text style=\"white-space:pre\" x=\"0 16 32 40\" y=\"30\">日本 y</text>"), std::string::npos);
    EXPECT_NE(svg.find("\">z400</text>"), std::string::npos);
    EXPECT_EQ(svg.find("L401"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout " + path("t.svg")).c_str()), 0);
    ASSERT_EQ(run(text + " --encoding cp932 --no-text -o " + path("n.svg")).status, 0);
    const std::string bare = read(path("n.svg"));
    for (const char* element : {"<title", "<desc", "<text"})
        EXPECT_EQ(bare.find(element), std::string::npos) << element;
}

// A picture that cannot be read says which and why, and prints nothing.
TEST_F(CliTest, UnreadablePicturesSayWhy)
{
    const std::string text = write("t.txt", "AB cd\n");
    ASSERT_EQ(run(text + " --char-tile " MIRA_SOURCE_DIR "/assets/word_.bmp --no-text -o " + path("tiled.png")).status,
              0);
    Bitmap stripes;
    stripes.setSize(2, 1);
    stripes.row(0)[0] = 0xFF0000;
    stripes.row(0)[1] = 0x0000FF;
    saveBmpFile(stripes, path("stripes.bmp"));
    ASSERT_EQ(run(text + " --back-tile " + path("stripes.bmp") + " -o " + path("tiled.bmp")).status, 0);
    ASSERT_EQ(run(text + " -o " + path("ok.bmp")).status, 0);
    Bitmap smoothed = loadBmpFile(path("ok.bmp"));
    smoothed.row(3)[3] = 0x808080;  // one grey pixel, as smoothing leaves
    saveBmpFile(smoothed, path("smoothed.bmp"));
    Bitmap changed = loadBmpFile(path("ok.bmp"));
    changed.row(15)[17] = changed.row(15)[17] == kWhitePixel ? kBlackPixel : kWhitePixel;
    saveBmpFile(changed, path("changed.bmp"));
    ASSERT_EQ(run(text + " -o " + path("ok.png")).status, 0);
    write("cut.png", read(path("ok.png")).substr(0, 60));
    write("cut.bmp", read(path("ok.bmp")).substr(0, 1000));
    write("header.bmp", "BM and then nothing");
    std::string threeBits = read(path("ok.bmp"));
    threeBits[28] = 3;
    write("threebits.bmp", threeBits);
    // A text chunk that claims 2 GB is refused before anything is allocated for it.
    write("claims.png", read(path("ok.png")).insert(33, std::string("\x7A\x00\x00\x00tEXtSoftware", 16)));
    struct Case {
        const char* name;
        const char* said;
    } cases[] = {
        {"tiled.png", "is neither a glyph nor a character of the text: a picture with a tiled fill"},
        {"tiled.bmp", "more than two colours"},
        {"smoothed.bmp", "more than two colours"},
        {"changed.bmp", "the cell at row 1, column 2 is neither a glyph nor a character of the text"},
        {"t.txt", "neither a BMP nor a PNG picture"},
        {"cut.png", "not a valid PNG"},
        {"claims.png", "not a valid PNG (a tEXt chunk of 2046820352 bytes, more than the file holds)"},
        {"cut.bmp", "not a valid BMP (the pixel data holds 946 of the 5120 bytes its 80 x 16 pixels need): "
                    "ストリームからの読み込みエラー."},
        {"header.bmp", "not a valid BMP (information header past the end): ストリームからの読み込みエラー."},
        {"threebits.bmp", "not a valid BMP (bit count 3): ビットマップイメージが不正です."},
        {"missing.png", "missing.png"},
    };
    for (const Case& c : cases) {
        const RunResult r = run("--read " + path(c.name) + " --no-text");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("miranekuto-render: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(path(c.name)), std::string::npos) << r.err;
    }
}

// The window's saves at any size read as their whole cells from the top
// left; a part past them that is not blank, or cells that read in both
// widths, are said in a note; one empty row reads back as one; "-" is
// standard input.
TEST_F(CliTest, ReadsTheWindowsSavesAndSaysWhatItLeftOut)
{
    const std::string text = write("t.txt", "HELLO 123\nabc\n");
    struct Case {
        std::string args, out, note;
    } cases[] = {
        {text + " --size 516x434", "HELLO I23\nABC\n", ""},
        {text + " --size 516x434 --cell 8", "HELLO I23\nABC\n", ""},
        {text + " --size 516x434 --back-color 123456 --char-color ffff00", "HELLO I23\nABC\n", ""},
        // A glyph cut by the right edge: the part past the whole cells holds ink.
        {text + " --size 104x40", "HELLO\nABC\n",
         "the 8 pixel columns right of the whole cells and the 8 pixel rows below them are not blank"},
        // Text boxes of 8-pixel cells with blanks between them read as 16-pixel cells too.
        {write("bang.txt", "! ! ! \n") + " --cell 8", "!!!\n",
         "read as cells of 16 pixels; it reads as cells of 8 pixels too (--cell 8)"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"w.bmp", "w.png"}) {
            ASSERT_EQ(run(c.args + " -o " + path(name)).status, 0) << c.args;
            const RunResult r = run("--read " + path(name) + " --no-text");
            EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
            EXPECT_EQ(r.out, c.out) << c.args << " " << name;
            if (c.note.empty()) {
                EXPECT_EQ(r.err, "") << c.args << " " << name;
            } else {
                EXPECT_NE(r.err.find("miranekuto-render: note: " + path(name) + ": " + c.note), std::string::npos)
                    << c.args << " " << name << ": " << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            }
        }
    }
    // One empty row is one empty line; no row is nothing.
    ASSERT_EQ(run("--size 32x16 -o " + path("one.png"), write("one.txt", "\n")).status, 0);
    ASSERT_EQ(run("--size 32x16 -o " + path("none.png"), write("none.txt", "")).status, 0);
    EXPECT_EQ(run("--read " + path("one.png")).out, "\n");
    EXPECT_EQ(run("--read " + path("none.png")).out, "");
    // Standard input, a file or a pipe.
    ASSERT_EQ(run(text + " -o " + path("in.png")).status, 0);
    EXPECT_EQ(run("--read -", path("in.png")).out, "HELLO 123\nabc\n");
    const int rc = std::system(
        ("cat " + path("in.png") + " | " + MIRA_RENDER_EXE + " --read - --no-text >" + path("piped") + " 2>&1")
            .c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read(path("piped")), "HELLO I23\nABC\n");
}

// A kept text that holds terminal commands and broken UTF-8 is printed as
// valid UTF-8 with every control character but the line break as its
// stand-in, as the tool's own pictures keep them.
TEST_F(CliTest, AKeptTextReachesTheTerminalAsText)
{
    ASSERT_EQ(std::system(("python3 " MIRA_SOURCE_DIR "/fuzz/hostile_pictures.py " + path("hostile")).c_str()), 0);
    const RunResult r = run("--read " + path("hostile/escapes.png"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\uF79B]0;title\uF787\uF79B[2J\uF79B[6n\uF87F\uF87E\uF840\uF800\uF86D\uF820\uF800\uF81B2J"
                     "\uF789tab\uF78DCR\nsecond line\n");
    for (const char c : r.out)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
}

// The pictures that cost gigabytes to read before: each peaks under 64 MiB
// and fails at once or reads right (fuzz/hostile_pictures.py makes them).
TEST_F(CliTest, HostilePicturesAreReadInProportionToThemselves)
{
    ASSERT_EQ(std::system(("python3 " MIRA_SOURCE_DIR "/fuzz/hostile_pictures.py " + path("h")).c_str()), 0);
    ASSERT_EQ(run(write("t.txt", "HELLO 123\n") + " --size 16384x16384 -o " + path("h/tool-16384.bmp")).status, 0);
    struct Case {
        const char* name;
        int status;
        std::string said;  // part of standard error
    } cases[] = {
        {"claims-2p28x1.png", 1, "rows of 268435456 pixels of 32 bits, longer than the 32 MiB a row --read reads"},
        {"bomb-2p28x1.png", 1, "rows of 268435456 pixels of 32 bits"},
        {"checkerboard-16384.png", 1, "the cell at row 1, column 1 is neither a glyph nor a character"},
        {"itxt-200.png", 0, ""},
        {"interlaced-16384.png", 1, "bytes left of the file can hold"},
        {"interlaced-cut.png", 1, "not a valid PNG"},
        {"rle8-2p28x1.bmp", 0, "no whole cell of the grid"},
        {"tool-16384.bmp", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string err = path(std::string(c.name) + ".err");
        long peakKiB = 0;
        const int status =
            start({"--read", path(std::string("h/") + c.name)}, "/dev/null", "/dev/null", err).wait(&peakKiB);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.name << ": " << status << read(err);
        EXPECT_NE(read(err).find(c.said), std::string::npos) << c.name << ": " << read(err);
        if (!kSanitized) {
            EXPECT_LE(peakKiB / 1024, 64) << c.name;
        }
    }
    fs::remove(path("h/tool-16384.bmp"));
    // The endless file: neither picture, said at once.
    const RunResult zero = run("--read /dev/zero");
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, "miranekuto-render: /dev/zero: neither a BMP nor a PNG picture.\n");
}

}  // namespace
}  // namespace mira
