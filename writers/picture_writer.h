// SPDX-License-Identifier: MIT
#pragma once
// The one way every front end writes a picture: built and written a band of
// text rows at a time in BMP, PNG or SVG, so no format holds the whole
// picture, with the text the picture shows kept in a PNG and an SVG.

#include <string_view>

#include "render/build.h"

namespace mira {

class ByteSink;

enum class PictureFormat { Bmp, Png, Svg };

struct PictureOptions {
    PictureFormat format = PictureFormat::Bmp;
    int scale = 1;              // each pixel enlarged to a scale × scale square
    bool charNone = false;      // the ink left transparent (PNG and SVG)
    bool backNone = false;      // the paper left transparent (PNG and SVG)
    bool keepText = true;       // the text shown kept in the picture (PNG and SVG)
    std::string_view software;  // the PNG's "Software" chunk
};

// Builds the picture of `in` and writes it into out. A picture without
// pixels writes nothing. Throws the build's errors (a fill that cannot be
// made, before anything is written), "システム リソースが足りません" past the
// pixel cap, and the sink's.
void writePicture(const BuildInput& in, RenderContext& context, const PictureOptions& options, ByteSink& out);

}  // namespace mira
