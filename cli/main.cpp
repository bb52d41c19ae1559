// SPDX-License-Identifier: MIT
// miranekuto-render: renders a text into a picture in the script, without a
// window, for batches and scripts.

#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/picture_reader.h"
#include "cli/terminal_text.h"
#include "raster/bmp_reader.h"
#include "base/error.h"
#include "base/file_io.h"
#include "base/output_file.h"
#include "base/process_start.h"
#include "raster/ink_mask.h"
#include "render/build.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"
#include "render/picture_text.h"
#include "text/cp932.h"
#include "text/encoding.h"
#include "text/text_file.h"
#include "writers/picture_writer.h"

namespace {

using mira::cli::Format;
using mira::cli::Options;

// The text's first lines as the build draws them: at most 401, each cut at
// 4,096 bytes; nothing past them is kept.
std::vector<std::string> readLines(const Options& o)
{
    const auto bytes =
        o.input == "-" ? mira::readStandardInput(mira::kMaxTextBytes, mira::msg::kPaneLimit)
                       : mira::readWholeFile(o.input, mira::kMaxTextBytes, mira::msg::kPaneLimit, true, o.inputShown);
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return mira::firstCp932Lines(raw, o.encoding, static_cast<std::size_t>(mira::kMaxBuildLines),
                                 static_cast<std::size_t>(mira::kMaxLineBytes));
}

// Builds the picture and writes it in the output's format, enlarged by the
// scale, a band at a time as the build makes it.
void writePicture(const mira::BuildInput& in, mira::RenderContext& context, const Options& o, mira::ByteSink& out)
{
    mira::PictureOptions picture;
    picture.format = o.format == Format::Png   ? mira::PictureFormat::Png
                     : o.format == Format::Svg ? mira::PictureFormat::Svg
                                               : mira::PictureFormat::Bmp;
    picture.scale = o.scale;
    picture.charNone = o.charNone;
    picture.backNone = o.backNone;
    picture.keepText = !o.noText;
    picture.software = "miranekuto-render " MIRA_VERSION;
    mira::writePicture(in, context, picture, out);
}

int run(const Options& o)
{
    // The output is opened first, so that a name that cannot be written
    // fails before any work; until commit() it is only a temporary file.
    mira::OutputOptions opening;
    opening.shownName = o.outputShown;
    mira::OutputFile out(o.output, opening);
    std::vector<std::string> lines = readLines(o);
    std::size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    const int width = o.size ? o.size->first : static_cast<int>(longest) * o.cell;
    const int height = o.size ? o.size->second : static_cast<int>(lines.size()) * mira::kRowHeight;
    // The picture's size is checked before any tile is read.
    const std::int64_t pixels = std::int64_t{width} * height;  // each side below 2^31
    if (pixels > mira::Bitmap::kMaxPixels || pixels * o.scale * o.scale > mira::Bitmap::kMaxPixels)
        throw mira::Error(mira::cli::sizeOverLimit(width, height, o.scale));

    mira::Bitmap charTile, backTile;
    if (!o.charTile.empty())
        mira::loadBmpInto(charTile, o.charTile);
    if (!o.backTile.empty())
        mira::loadBmpInto(backTile, o.backTile);

    mira::BuildInput in;
    in.lines = lines;
    in.width = width;
    in.height = height;
    in.cellWidth = o.cell;
    in.charFill = {o.charColor, !o.charTile.empty(), &charTile};
    in.backFill = {o.backColor, !o.backTile.empty(), &backTile};
    mira::RenderContext context;
    writePicture(in, context, o, out);
    out.commit();
    return 0;
}

// Paths in messages are full paths, as the window shows them.
std::string fullPath(const std::string& path)
{
    if (path.empty() || path == "-")
        return path;
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // ".." is left to the system: after a symbolic link it leads elsewhere
    // than the name's text says.
    for (const auto& part : full)
        if (part == "..")
            return full.string();
    return full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv)
{
    mira::openMissingStandardDescriptors();
    // Before standard output is written to, not only at the first file.
    mira::ignoreWriteSignals();
    Options options;
    try {
        options = mira::cli::parseOptions(argc, argv);
        // Files are opened by the names given (a full path may be too long
        // to open by); messages show full paths.
        options.outputShown = fullPath(options.output);
        options.inputShown = fullPath(options.input);
        for (std::string* p : {&options.charTile, &options.backTile})
            *p = fullPath(*p);
    } catch (const mira::cli::UsageError& e) {
        std::cerr << "miranekuto-render: " << e.what << "\n";
        std::cerr << "Try 'miranekuto-render --help'.\n";
        return 2;
    }
    if (options.help) {
        std::cout << mira::cli::usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "miranekuto-render " MIRA_VERSION "\n";
        return 0;
    }
    try {
        if (!options.read.empty()) {
            mira::ReadOptions reading;
            reading.useKeptText = !options.noText;
            if (options.cellGiven)
                reading.cellWidth = options.cell;
            const mira::PictureReading read = mira::readPictureText(options.read, fullPath(options.read), reading);
            for (const std::string& note : read.notes)
                std::cerr << "miranekuto-render: note: " << mira::cli::terminalSafe(note) << "\n";
            std::cout << read.text << std::flush;
            if (!std::cout)
                throw mira::Error(mira::msg::kStreamWriteError);
            return 0;
        }
        return run(options);
    } catch (const mira::Error& e) {
        std::cerr << "miranekuto-render: " << mira::cli::terminalSafe(mira::errorBoxText(e.what())) << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "miranekuto-render: " << mira::errorBoxText(mira::msg::kOutOfResources) << "\n";
    } catch (const std::exception& e) {
        // Not the input's fault: a fault of ours, reported as one.
        std::cerr << "miranekuto-render: internal error: " << e.what() << "\n";
    }
    return 1;
}
