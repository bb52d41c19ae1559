// SPDX-License-Identifier: MIT
#pragma once
// Where a picture's bytes go while it is written: a file that replaces the old
// one only when complete, a device or pipe written straight through, standard
// output, or memory.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mira {

// A stream of bytes a writer pushes into. write() takes all bytes or throws
// Error("ストリームへの書き込みエラー").
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Writes the pieces one after another, as a write() of each would; a sink
    // that can hands large runs of them to the system together, uncopied.
    virtual void writePieces(std::span<const std::span<const std::uint8_t>> pieces)
    {
        for (const auto& piece : pieces)
            write(piece);
    }
};

// Collects the bytes in memory (tests, the clipboard).
class MemorySink : public ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) override
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// How an output is opened.
struct OutputOptions {
    // The name in messages, when the name given is not the one the user knows
    // (a relative name whose full path is too long to open by).
    std::string shownName;
    // A named pipe without a reader: wait for one, as a shell's redirection
    // does (the command line), or fail at once (the window, which must not hang).
    bool waitForReader = true;
};

// An output named by the user, opened before any work is done so that a bad
// name fails at once:
// - a regular file (or a name not yet taken) is written to an unnamed file in
//   its folder (or, where the file system has none, a named one beside it),
//   which commit() puts in its place in one step (a replaced file keeps its
//   mode and is flushed to disk first, so a crash cannot lose the old picture;
//   a mount point, which cannot be renamed over, gets the finished picture
//   copied in place); the folder is held open, so every step happens in the
//   folder the name first led to;
// - a symbolic link is followed: its target is replaced as above, the link stays;
// - a character device, a FIFO or a socket is written straight through;
// - "-" is standard output; a descriptor's name (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N and the like) is that descriptor of ours, written as it is;
//   /proc/<pid>/fd/N of another process is opened and written through.
// An output not committed (an error, a signal, a crash) leaves no temporary
// file and the old file as it was. Throws Error("ファイル %s を作成できません").
class OutputFile : public ByteSink {
public:
    explicit OutputFile(const std::string& path, const OutputOptions& options = {});
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const std::uint8_t> bytes) override;
    void writePieces(std::span<const std::span<const std::uint8_t>> pieces) override;
    // Finishes the output; "ストリームへの書き込みエラー" or "ファイル %s を作成できません".
    void commit();
    // Removes the temporary file now (nothing happens to a stream).
    void abandon() noexcept;

    // Makes every later output use a named temporary file, as on a file
    // system without unnamed ones (tests of that way).
    static void useNamedTemporariesOnly(bool on);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mira
