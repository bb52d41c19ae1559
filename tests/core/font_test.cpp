// SPDX-License-Identifier: MIT
// The script's font, rendered by FreeType at 16 pixels in 1-bit mode, gives
// back the tool's own cells bit for bit.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <ostream>
#include <string>
#include <vector>

#include "render/glyphs.h"

namespace mira {
namespace {

constexpr const char* kFontFile = MIRA_SOURCE_DIR "/assets/font/Miranekuto.ttf";

class FontFace {
public:
    FontFace()
    {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, kFontFile, 0, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, kGlyphSize) != 0)
            face_ = nullptr;
    }
    ~FontFace()
    {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// A rendered character placed in a 16 × 16 cell with its baseline `baseline`
// rows below the top: true = ink. Ink outside the cell is reported as a failure.
std::vector<bool> renderCell(FT_Face face, FT_ULong character, FT_Int32 hinting, int baseline)
{
    std::vector<bool> cell(kGlyphSize * kGlyphSize, false);
    EXPECT_EQ(FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | hinting), 0);
    const FT_GlyphSlot slot = face->glyph;
    EXPECT_EQ(slot->advance.x, kGlyphSize * 64) << "advance of U+" << std::hex << character;
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
            if (!(row[c >> 3] & (0x80u >> (c & 7))))
                continue;
            const int x = slot->bitmap_left + static_cast<int>(c);
            const int y = baseline - slot->bitmap_top + static_cast<int>(r);
            if (x < 0 || x >= kGlyphSize || y < 0 || y >= kGlyphSize)
                ADD_FAILURE() << "ink outside the cell at (" << x << ", " << y << ") for U+" << std::hex << character;
            else
                cell[static_cast<std::size_t>(y * kGlyphSize + x)] = true;
        }
    return cell;
}

std::vector<bool> toolCell(GlyphCell glyph)
{
    const Bitmap& atlas = GlyphAtlases::builtIn().atlasOf(glyph.cls);
    std::vector<bool> cell(kGlyphSize * kGlyphSize);
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x)
            cell[static_cast<std::size_t>(y * kGlyphSize + x)] = atlas.pixel(glyph.index * kGlyphSize + x, y) == kBlackPixel;
    return cell;
}

std::string picture(const std::vector<bool>& cell)
{
    std::string s;
    for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x)
            s += cell[static_cast<std::size_t>(y * kGlyphSize + x)] ? '#' : '.';
        s += '\n';
    }
    return s;
}

struct Mapped {
    FT_ULong character;  // Unicode
    std::uint8_t byte;   // the code page 932 byte the tool draws it for
};

std::vector<Mapped> mappedCharacters()
{
    std::vector<Mapped> out;
    for (std::uint8_t b = 'A'; b <= 'Z'; ++b) {
        out.push_back({b, b});
        out.push_back({static_cast<FT_ULong>(b + 0x20), static_cast<std::uint8_t>(b + 0x20)});
    }
    for (std::uint8_t b = '0'; b <= '9'; ++b)
        out.push_back({b, b});
    out.push_back({'&', 0x26});
    out.push_back({'=', 0x3D});
    // Half-width katakana: U+FF61 onwards are the bytes 0xA1 onwards of code page 932.
    for (int b : {0xD2, 0xC4, 0xBB, 0xB5, 0xBC})
        out.push_back({static_cast<FT_ULong>(0xFF61 + (b - 0xA1)), static_cast<std::uint8_t>(b)});
    return out;
}

struct Hinting {
    const char* name;
    FT_Int32 flag;
};

void PrintTo(const Hinting& c, std::ostream* os) { *os << c.name; }

class FontCells : public testing::TestWithParam<Hinting> {};

TEST_P(FontCells, EveryCharacterIsTheToolsCellAtTheBaseline)
{
    FontFace font;
    ASSERT_TRUE(font.face()) << kFontFile << " cannot be opened";
    FT_Face face = font.face();
    // The 16-row cell is the line; its baseline is the one fixed offset.
    const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
    const int descender = static_cast<int>(-face->size->metrics.descender / 64);
    EXPECT_EQ(ascender + descender, kGlyphSize);
    EXPECT_EQ(face->units_per_EM, 1024);
    for (const Mapped& m : mappedCharacters()) {
        const GlyphCell glyph = classifyByte(m.byte);
        ASSERT_NE(glyph.cls, GlyphClass::Other) << int{m.byte};
        EXPECT_NE(FT_Get_Char_Index(face, m.character), 0u) << "U+" << std::hex << m.character << " is missing";
        const auto rendered = renderCell(face, m.character, GetParam().flag, ascender);
        const auto expected = toolCell(glyph);
        EXPECT_EQ(picture(rendered), picture(expected)) << "U+" << std::hex << m.character;
    }
}

INSTANTIATE_TEST_SUITE_P(Font, FontCells,
                         testing::Values(Hinting{"Hinted", 0}, Hinting{"Unhinted", FT_LOAD_NO_HINTING}),
                         [](const testing::TestParamInfo<Hinting>& p) { return std::string(p.param.name); });

TEST(Font, SpaceIsAnEmptyCellAndOtherCharactersAreLeftOut)
{
    FontFace font;
    ASSERT_TRUE(font.face());
    FT_Face face = font.face();
    EXPECT_EQ(picture(renderCell(face, ' ', 0, 15)), picture(std::vector<bool>(kGlyphSize * kGlyphSize)));
    // What the tool draws as text has no glyph here, so programs fall back to another face.
    for (FT_ULong c : {0x21ul, 0x2Bul, 0x7Eul, 0xFF71ul, 0xFF9Ful, 0x3042ul, 0xFF21ul, 0xFF06ul})
        EXPECT_EQ(FT_Get_Char_Index(face, c), 0u) << "U+" << std::hex << c;
    EXPECT_EQ(face->num_glyphs, 2 + 26 + 10 + 7);  // .notdef, space and the cells
    EXPECT_TRUE(FT_IS_FIXED_WIDTH(face));
    EXPECT_STREQ(face->family_name, "Miranekuto");
}

TEST(Font, NameTableStatesTheLicence)
{
    FontFace font;
    ASSERT_TRUE(font.face());
    std::string licence;
    for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(font.face()); ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(font.face(), i, &name) == 0 && name.name_id == TT_NAME_ID_LICENSE &&
            name.platform_id == TT_PLATFORM_MACINTOSH)
            licence.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    EXPECT_NE(licence.find("SIL Open Font License, Version 1.1"), std::string::npos) << licence;
}

}  // namespace
}  // namespace mira
