// SPDX-License-Identifier: MIT
// Pictures built a band at a time and written as they come.
#include "writers/picture_writer.h"

#include <optional>

#include "raster/ink_mask.h"
#include "render/fill_plan.h"
#include "render/picture_text.h"
#include "writers/bmp_writer.h"
#include "writers/png_writer.h"
#include "writers/svg_writer.h"

namespace mira {
namespace {

// A band with what tells its ink from its paper, when some of it is to be
// transparent.
using TakeBand = std::function<void(Bitmap& band, const Transparency& clear, int top)>;

// The picture's bands, top band first, each built and, for transparency,
// laid out first, its ink kept as a mask of the band, then composed.
void pictureBands(const BuildInput& in, RenderContext& context, bool charNone, bool backNone, const TakeBand& take)
{
    if (!charNone && !backNone) {
        buildBands(
            in, context, [&](Bitmap& band, int top) { take(band, {}, top); }, BandOrder::TopDown);
        return;
    }
    Composer composer(in.charFill, in.backFill, std::max(in.width, 0));
    BuildInput layout = in;
    layout.charFill = {};
    layout.backFill = {clWhite, false, nullptr};
    buildBands(
        layout, context,
        [&](Bitmap& band, int top) {
            const InkMask ink = InkMask::ofLayout(band);
            composer.composeRows(band, 0, band.height(), top);
            take(band, {&ink, backNone, charNone}, top);
        },
        BandOrder::TopDown);
}

// Stops the first pass over the bands once the colours are too many.
struct EnoughColours {};

void writePngBands(const BuildInput& in, RenderContext& context, const PictureOptions& o, ByteSink& out,
                   const std::vector<std::uint8_t>& textChunks)
{
    const bool clears = o.charNone || o.backNone;
    checkFills(in.charFill, in.backFill);
    PngBands png(in.width, in.height, o.scale, clears, out, textChunks);
    const FillPlan plan = planFills(in.charFill, in.backFill);
    if (plan.path != FillPath::Composed) {
        // Two plain colours: the plan knows them, no pass needs to find them.
        png.mayShow(o.charNone ? std::nullopt : std::optional<Pixel>(plan.paint.ink));
        png.mayShow(o.backNone ? std::nullopt : std::optional<Pixel>(plan.paint.paper));
    } else {
        // Tiles: a first pass keeps only the colours, and stops at the 257th.
        try {
            pictureBands(in, context, o.charNone, o.backNone, [&](Bitmap& band, const Transparency& clear, int top) {
                if (!png.gather(band, clear, top))
                    throw EnoughColours{};
            });
        } catch (const EnoughColours&) {
        }
    }
    pictureBands(in, context, o.charNone, o.backNone,
                 [&](Bitmap& band, const Transparency& clear, int) { png.write(band, clear); });
    png.finish();
}

void writeSvgBands(const BuildInput& in, RenderContext& context, const PictureOptions& o, ByteSink& out)
{
    checkFills(in.charFill, in.backFill);
    // The ink is all an SVG needs of the picture: the layout's, a band at a time.
    BuildInput layout = in;
    layout.charFill = {};
    layout.backFill = {clWhite, false, nullptr};
    const std::vector<std::string> lines(in.lines.begin(), in.lines.end());
    SvgPicture svg;
    svg.charFill = in.charFill;
    svg.backFill = in.backFill;
    svg.charNone = o.charNone;
    svg.backNone = o.backNone;
    svg.scale = o.scale;
    svg.lines = o.keepText ? &lines : nullptr;
    svg.cellWidth = in.cellWidth;
    svg.width = in.width;
    svg.height = in.height;
    svg.inkBands = [&](const std::function<void(const InkMask&, int)>& take) {
        buildBands(
            layout, context, [&](Bitmap& band, int top) { take(InkMask::ofLayout(band), top); }, BandOrder::TopDown);
    };
    writeSvg(svg, out);
}

}  // namespace

void writePicture(const BuildInput& in, RenderContext& context, const PictureOptions& o, ByteSink& out)
{
    switch (o.format) {
    case PictureFormat::Bmp:
        if (BmpBands::canStream(in.width, o.scale)) {
            // Each band goes out as soon as it is built, bottom band first.
            BmpBands bmp(in.width, in.height, o.scale, out);
            buildBands(in, context, [&](const Bitmap& band, int) { bmp.write(band); });
        } else {
            Bitmap picture;
            build(picture, in, context);
            writeBmp(picture, o.scale, out);
        }
        return;
    case PictureFormat::Png: {
        // The text shown, and the program's name, in chunks after the header;
        // a picture that shows no row keeps no text.
        const std::vector<std::string> shown = o.keepText ? shownLines(in) : std::vector<std::string>();
        writePngBands(in, context, o, out, pngTextChunks(pictureText(shown), !shown.empty(), o.software));
        return;
    }
    case PictureFormat::Svg: writeSvgBands(in, context, o, out); return;
    }
}

}  // namespace mira
