#pragma once
// What a build needs besides its input, owned by whoever builds (the window,
// the command line, a test, a benchmark, a fuzzer): the face of the fallback
// text, the glyph atlases, and those atlases painted in the last two plain
// colours, kept for the next build in the same colours.

#include <optional>

#include "render/fallback_text.h"
#include "render/fill_plan.h"
#include "render/glyphs.h"

namespace mira {

class RenderContext {
public:
    // The window's face and the atlases built into the program.
    RenderContext();
    // The given face and atlases; both must outlive the context.
    RenderContext(FallbackFont& font, const GlyphAtlases& atlases);
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    FallbackFont& font() const { return *font_; }
    const GlyphAtlases& atlases() const { return *atlases_; }

    // The atlases with ink and paper in the paint's colours (the atlases
    // themselves for black on white). Painted again only when the paint
    // differs from the last one asked for.
    const GlyphAtlases& atlasesIn(const Paint& paint);

private:
    FallbackFont* font_;
    const GlyphAtlases* atlases_;
    std::optional<GlyphAtlases> painted_;
    Paint paintedIn_;
};

}  // namespace mira
