// SPDX-License-Identifier: MIT
// Writes render/fallback_table.inc: every single byte of code page 932 as the
// window's font draws it, the face "ＭＳ 明朝" (fontconfig maps it to IPA
// Mincho) at a 16-pixel em in 1-bit strokes, rasterised by FreeType. The
// program draws ordinary text from that table, so it needs no font at run time
// and draws the same pixels on every machine.
//
//   miranekuto-make-fallback-table FILE          writes FILE
//   miranekuto-make-fallback-table --check FILE  exits 1 when FILE is not what FreeType makes now

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr const char* kFamily = "ＭＳ 明朝";
constexpr int kPixels = 16;
constexpr int kLineHeight = 16;
constexpr int kNoCharacterWidth = 8;  // a byte that is no whole character: a half-width blank box

// fontconfig does not know the Windows name of the Mincho face; this alias,
// loaded into our own configuration, maps it to the IPA Mincho face.
constexpr const char* kFontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>ＭＳ 明朝</family>
    <prefer><family>IPAMincho</family><family>IPA明朝</family></prefer>
  </alias>
</fontconfig>
)";

// The Unicode character a single byte stands for in code page 932, if any.
std::optional<char32_t> singleByteCharacter(unsigned b)
{
    if (b >= 0x20 && b <= 0x7E)
        return char32_t{b};
    if (b >= 0xA1 && b <= 0xDF)
        return char32_t{0xFF61u + (b - 0xA1u)};
    return std::nullopt;
}

std::string matchFontFile(FcConfig* config, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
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

// One byte's box: its width and 16 rows, the leftmost pixel in bit 15.
struct Box {
    int width = kNoCharacterWidth;
    std::uint16_t rows[kLineHeight] = {};
};

Box rasterise(FT_Face face, int baseline, unsigned b)
{
    Box box;
    const auto ch = singleByteCharacter(b);
    if (!ch || FT_Load_Char(face, *ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return box;
    const FT_GlyphSlot slot = face->glyph;
    box.width = std::clamp(static_cast<int>((slot->advance.x + 32) >> 6), 0, 16);
    const FT_Bitmap& bm = slot->bitmap;
    const int top = baseline - slot->bitmap_top;
    for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
        const int y = top + r;
        if (y < 0 || y >= kLineHeight)
            continue;
        const unsigned char* src = bm.buffer + std::ptrdiff_t{r} * bm.pitch;
        for (int c = 0; c < static_cast<int>(bm.width); ++c) {
            const int x = slot->bitmap_left + c;
            if (x < 0 || x >= box.width)
                continue;
            const bool ink =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c >> 3] & (0x80 >> (c & 7))) != 0 : src[c] >= 128;
            if (ink)
                box.rows[y] = static_cast<std::uint16_t>(box.rows[y] | (0x8000u >> x));
        }
    }
    return box;
}

// The table's source text, or an empty string with a message on failure.
std::string makeTable()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        std::fputs("fontconfig cannot be initialised\n", stderr);
        return {};
    }
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontAliases), FcFalse);
    int index = 0;
    std::string file = matchFontFile(config, index);
    FcConfigDestroy(config);
    // The package's own file rather than a link of the alternatives system.
    std::error_code error;
    if (const auto real = std::filesystem::canonical(file, error); !error)
        file = real.string();

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kPixels) != 0 || FT_Get_Char_Index(face, 0xFF71) == 0 || !face->family_name ||
        std::strcmp(face->family_name, "IPAMincho") != 0) {
        std::fprintf(stderr, "the IPA Mincho face is not installed (fonts-ipafont-mincho); fontconfig gives '%s'\n",
                     file.c_str());
        if (library)
            FT_Done_FreeType(library);
        return {};
    }
    // The size's own ascender is rounded up to whole pixels (15 for IPAMincho
    // at 16), which would push "_" and the descenders of ",", ";" and "|" out
    // of the 16-pixel box; the scaled design ascender, rounded, is the
    // baseline the face's metrics give (14).
    const double ascender = static_cast<double>(FT_MulFix(face->ascender, face->size->metrics.y_scale)) / 64.0;
    const int baseline = std::clamp(static_cast<int>(std::lround(ascender)), 0, kLineHeight);

    std::ostringstream out;
    out << "// SPDX-License-Identifier: IPA\n"
           "// Generated by miranekuto-make-fallback-table (tools/make_fallback_table.cpp); do not edit.\n"
           "// Every single byte of code page 932 in the face IPAMincho, 16-pixel em, 1-bit strokes by\n"
           "// FreeType: {width, 16 rows with the leftmost pixel in bit 15}. Made from the font\n"
           "// Copyright(c) Information-technology Promotion Agency, Japan (IPA), 2003-2011, and under its\n"
           "// licence, the IPA Font License Agreement v1.0 (debian/copyright); the tool makes it again\n"
           "// from the original face.\n\n"
        << "inline constexpr const char* kFallbackFamily = \"" << face->family_name << "\";\n"
        << "inline constexpr const char* kFallbackFaceFile = \"" << file << "\";\n\n"
        << "inline constexpr FallbackBox kFallbackBoxes[256] = {\n";
    for (unsigned b = 0; b < 256; ++b) {
        const Box box = rasterise(face, baseline, b);
        char line[200];
        int n = std::snprintf(line, sizeof line, "    {%2d, {", box.width);
        for (int r = 0; r < kLineHeight; ++r)
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "0x%04X%s", box.rows[r],
                               r + 1 < kLineHeight ? ", " : "");
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "}},  // 0x%02X\n", b);
        out << line;
    }
    out << "};\n";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out.str();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!check && argc != 2) {
        std::fputs("usage: miranekuto-make-fallback-table [--check] FILE\n", stderr);
        return 2;
    }
    const char* path = argv[argc - 1];
    const std::string table = makeTable();
    if (table.empty())
        return 2;
    if (check) {
        std::ifstream in(path, std::ios::binary);
        const std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (current == table)
            return 0;
        std::fprintf(stderr,
                     "%s is not what FreeType draws of the Mincho face now; run miranekuto-make-fallback-table %s\n",
                     path, path);
        return 1;
    }
    const std::string temp = std::string(path) + ".tmp";
    std::ofstream(temp, std::ios::binary) << table;
    if (std::rename(temp.c_str(), path) != 0) {
        std::perror(path);
        return 2;
    }
    return 0;
}
