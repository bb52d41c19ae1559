// SPDX-License-Identifier: MIT
// The build's atlases and face, and the atlases painted in the last colours.
#include "render/render_context.h"

namespace mira {

RenderContext::RenderContext() : RenderContext(FallbackFont::windowFont(), GlyphAtlases::builtIn()) {}

RenderContext::RenderContext(FallbackFont& font, const GlyphAtlases& atlases) : font_(&font), atlases_(&atlases) {}

const GlyphAtlases& RenderContext::atlasesIn(const Paint& paint)
{
    if (paint.plain())
        return *atlases_;
    if (!painted_ || paintedIn_ != paint) {
        painted_.emplace(atlases_->painted(paint.ink, paint.paper));
        paintedIn_ = paint;
    }
    return *painted_;
}

}  // namespace mira
