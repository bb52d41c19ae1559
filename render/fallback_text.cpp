#include "render/fallback_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace mira {
namespace {

// fontconfig does not know the Windows name of the Mincho face; this alias,
// loaded into our own configuration, maps it to the IPA Mincho face.
constexpr const char* kFontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>ＭＳ 明朝</family>
    <prefer><family>IPAMincho</family><family>IPA明朝</family><family>Noto Serif CJK JP</family></prefer>
  </alias>
</fontconfig>
)";

constexpr int kLineHeight = 16;
constexpr int kNoCharacterWidth = 8;  // a byte that is no whole character: a half-width blank box

// The Unicode character a single byte stands for in code page 932, if any.
std::optional<char32_t> singleByteCharacter(std::uint8_t b)
{
    if (b >= 0x20 && b <= 0x7E)
        return char32_t{b};
    if (b >= 0xA1 && b <= 0xDF)
        return char32_t{0xFF61u + (b - 0xA1u)};
    return std::nullopt;
}

// One rasterised byte: the pixels of its whole opaque box, row by row.
struct CachedGlyph {
    int width = 0;
    std::vector<Pixel> box;  // width × kLineHeight
};

bool faceHasKatakana(FT_Face face) { return FT_Get_Char_Index(face, 0xFF71) != 0; }

std::string matchFontFile(FcConfig* config, const std::string& family, bool japaneseOnly, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    if (!japaneseOnly)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

}  // namespace

struct FallbackFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string path;
    int pixelSize = kWindowFontPixels;
    int baseline = 14;
    std::array<std::optional<CachedGlyph>, 256> cache;

    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    bool open(const std::string& file, int index)
    {
        if (file.empty())
            return false;
        FT_Face f = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &f) != 0)
            return false;
        if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize)) != 0 || !faceHasKatakana(f)) {
            FT_Done_Face(f);
            return false;
        }
        face = f;
        path = file;
        // The size's own ascender is rounded up to whole pixels (15 for
        // IPAMincho at 16), which would push "_" and the descenders of ",",
        // ";" and "|" out of the 16-pixel box; the scaled design ascender,
        // rounded, is the baseline the face's metrics give (14).
        const double ascender = static_cast<double>(FT_MulFix(f->ascender, f->size->metrics.y_scale)) / 64.0;
        baseline = std::clamp(static_cast<int>(std::lround(ascender)), 0, kLineHeight);
        return true;
    }

    const CachedGlyph& glyph(std::uint8_t b)
    {
        auto& slot = cache[b];
        if (!slot)
            slot = rasterise(b);
        return *slot;
    }

    CachedGlyph rasterise(std::uint8_t b)
    {
        CachedGlyph g;
        const auto ch = singleByteCharacter(b);
        if (!face || !ch || FT_Load_Char(face, *ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
            g.width = kNoCharacterWidth;
            g.box.assign(static_cast<std::size_t>(g.width * kLineHeight), kWhitePixel);
            return g;
        }
        const FT_GlyphSlot slot = face->glyph;
        g.width = std::max(0, static_cast<int>((slot->advance.x + 32) >> 6));
        g.box.assign(static_cast<std::size_t>(g.width * kLineHeight), kWhitePixel);
        const FT_Bitmap& bm = slot->bitmap;
        const int top = baseline - slot->bitmap_top;
        for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
            const int y = top + r;
            if (y < 0 || y >= kLineHeight)
                continue;
            const unsigned char* src = bm.buffer + r * bm.pitch;
            for (int c = 0; c < static_cast<int>(bm.width); ++c) {
                const int x = slot->bitmap_left + c;
                if (x < 0 || x >= g.width)
                    continue;
                const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c >> 3] & (0x80 >> (c & 7))) != 0
                                                                      : src[c] >= 128;
                if (ink)
                    g.box[static_cast<std::size_t>(y * g.width + x)] = kBlackPixel;
            }
        }
        return g;
    }
};

FallbackFont& FallbackFont::windowFont()
{
    static FallbackFont font(kWindowFontFace, kWindowFontPixels);
    return font;
}

FallbackFont::FallbackFont(const std::string& family, int pixelSize) : impl_(std::make_unique<Impl>())
{
    impl_->pixelSize = pixelSize;
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->library = nullptr;
        warnIfNoFace();
        return;  // no text engine: every byte draws its blank box
    }
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        warnIfNoFace();
        return;
    }
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontAliases), FcFalse);
    int index = 0;
    std::string file = matchFontFile(config, family, false, index);
    if (!impl_->open(file, index)) {
        file = matchFontFile(config, family, true, index);
        impl_->open(file, index);
    }
    FcConfigDestroy(config);
    warnIfNoFace();
}

// Without a face every byte that is no glyph becomes a blank box; the
// picture is still made, but the user is told once why the text is missing.
void FallbackFont::warnIfNoFace() const
{
    static bool warned = false;
    if (impl_->face || warned)
        return;
    warned = true;
    std::fputs("miranekuto: 明朝体のフォントが見つかりません (fonts-ipafont-mincho)。"
               "文字以外のバイトは空白で描かれます\n",
               stderr);
}

FallbackFont::~FallbackFont() = default;

int FallbackFont::advance(std::uint8_t b) { return impl_->glyph(b).width; }

std::string FallbackFont::facePath() const { return impl_->path; }

std::string FallbackFont::familyName() const
{
    return impl_->face && impl_->face->family_name ? impl_->face->family_name : "";
}

void FallbackFont::TextOut(Bitmap& canvas, int x, int y, std::uint8_t b)
{
    TextOut(canvas, x, y, b, Paint{});
}

void FallbackFont::TextOut(Bitmap& canvas, int x, int y, std::uint8_t b, const Paint& paint)
{
    canvas.touchCanvas();
    if (canvas.empty())
        return;
    const CachedGlyph& g = impl_->glyph(b);
    const int x0 = std::max(x, 0);
    const int x1 = std::min(x + g.width, canvas.Width());
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + kLineHeight, canvas.Height());
    if (x0 >= x1)
        return;
    const bool plain = paint.plain();
    for (int yy = y0; yy < y1; ++yy) {
        const Pixel* src = g.box.data() + (yy - y) * g.width + (x0 - x);
        Pixel* dst = canvas.row(yy) + x0;
        if (plain)
            std::copy(src, src + (x1 - x0), dst);
        else
            for (int i = 0; i < x1 - x0; ++i)
                dst[i] = src[i] == kBlackPixel ? paint.ink : paint.paper;
    }
}

}  // namespace mira
