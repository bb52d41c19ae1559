// SPDX-License-Identifier: MIT
// The script's fonts, in every format, give back the tool's own cells bit for
// bit: rendered by FreeType (the embedded bitmaps at 16 pixels, and at 32 in
// the OTB files; the outlines in 1-bit mode) and, for BDF, by netpbm's
// pbmtext. Every file has the cell's advance and line, in every table a
// program may take them from.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_IDS_H

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "render/glyphs.h"
#include "support/temp_folder.h"

namespace mira {
namespace {

constexpr const char* kFontFile = MIRA_SOURCE_DIR "/assets/font/Miranekuto.ttf";

std::string fontPath(const std::string& name) { return MIRA_SOURCE_DIR "/assets/font/" + name; }

class FontFace {
public:
    explicit FontFace(const std::string& file = kFontFile, int pixels = kGlyphSize)
    {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file.c_str(), 0, &face_) != 0 ||
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0)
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

// How a character is asked of FreeType and what it must give: an embedded
// bitmap or an outline, rendered in 1-bit mode.
struct LoadMode {
    FT_Int32 flags;
    bool bitmap;          // the glyph comes as a bitmap, not as an outline
    bool smooth = false;  // an outline rendered in grey levels, each of which must be ink or paper
};

// A character loaded in `mode` and placed in a cell of cellWidth × 16 pixels
// enlarged `scale` times, with its baseline `baseline` rows below the top:
// true = ink. Ink outside the cell, and a grey pixel, are reported as failures.
std::vector<bool> renderCell(FT_Face face, FT_ULong character, LoadMode mode, int baseline, int cellWidth = kGlyphSize,
                             int scale = 1)
{
    const int width = cellWidth * scale, height = kGlyphSize * scale;
    std::vector<bool> cell(static_cast<std::size_t>(width * height), false);
    EXPECT_EQ(FT_Load_Char(face, character, mode.flags), 0);
    const FT_GlyphSlot slot = face->glyph;
    EXPECT_EQ(slot->format, mode.bitmap ? FT_GLYPH_FORMAT_BITMAP : FT_GLYPH_FORMAT_OUTLINE)
        << "U+" << std::hex << character;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        EXPECT_EQ(FT_Render_Glyph(slot, mode.smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), 0);
    }
    EXPECT_EQ(slot->advance.x, width * 64) << "advance of U+" << std::hex << character;
    const FT_Bitmap& bm = slot->bitmap;
    EXPECT_TRUE(bm.rows == 0 || bm.pixel_mode == (mode.smooth ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO))
        << "U+" << std::hex << character;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
            if (mode.smooth && row[c] != 0 && row[c] != 255)
                ADD_FAILURE() << "grey " << int{row[c]} << " at (" << c << ", " << r << ") of U+" << std::hex
                              << character;
            if (mode.smooth ? row[c] < 128 : !(row[c >> 3] & (0x80u >> (c & 7))))
                continue;
            const int x = slot->bitmap_left + static_cast<int>(c);
            const int y = baseline - slot->bitmap_top + static_cast<int>(r);
            if (x < 0 || x >= width || y < 0 || y >= height)
                ADD_FAILURE() << "ink outside the cell at (" << x << ", " << y << ") for U+" << std::hex << character;
            else
                cell[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    true;
        }
    return cell;
}

// The tool's own cell of a glyph at a cell width (16, or 8 squeezed), enlarged `scale` times.
std::vector<bool> toolCell(GlyphCell glyph, int cellWidth = kGlyphSize, int scale = 1)
{
    const Bitmap& atlas = GlyphAtlases::builtIn().cellsOf(glyph.cls, cellWidth);
    const int width = cellWidth * scale;
    std::vector<bool> cell(static_cast<std::size_t>(width * kGlyphSize * scale));
    for (int y = 0; y < kGlyphSize * scale; ++y)
        for (int x = 0; x < width; ++x)
            cell[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                atlas.pixel(glyph.index * cellWidth + x / scale, y / scale) == kBlackPixel;
    return cell;
}

// A cell as rows of '#' (ink) and '.' (paper), `width` pixels a row.
std::string picture(const std::vector<bool>& cell, int width = kGlyphSize)
{
    std::string s;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        s += cell[i] ? '#' : '.';
        if ((i + 1) % static_cast<std::size_t>(width) == 0)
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

// What a font file holds beside its 16-pixel bitmaps.
enum class Kind {
    Outlines,    // TrueType and WOFF2: outlines, one strike
    BitmapSfnt,  // OTB: strikes at 16 and 32 pixels, no outline
    XBitmap,     // PCF and BDF: the 16-pixel bitmaps alone
};

// One font file of assets/font: its face, its cell width and its kind.
struct FontFile {
    const char* name;
    const char* family;
    int cellWidth;
    Kind kind;
};

constexpr FontFile kFontFiles[] = {
    {"Miranekuto.ttf", "Miranekuto", 16, Kind::Outlines},
    {"Miranekuto-Narrow.ttf", "Miranekuto Narrow", 8, Kind::Outlines},
    {"Miranekuto.woff2", "Miranekuto", 16, Kind::Outlines},
    {"Miranekuto-Narrow.woff2", "Miranekuto Narrow", 8, Kind::Outlines},
    {"Miranekuto.otb", "Miranekuto", 16, Kind::BitmapSfnt},
    {"Miranekuto-Narrow.otb", "Miranekuto Narrow", 8, Kind::BitmapSfnt},
    {"Miranekuto.pcf", "Miranekuto", 16, Kind::XBitmap},
    {"Miranekuto-Narrow.pcf", "Miranekuto Narrow", 8, Kind::XBitmap},
    {"Miranekuto.bdf", "Miranekuto", 16, Kind::XBitmap},
    {"Miranekuto-Narrow.bdf", "Miranekuto Narrow", 8, Kind::XBitmap},
};

// How a test asks for the glyphs: at which size and with which load flags.
struct Rendering {
    const char* name;
    int scale;  // pixels per cell pixel: the size is 16 × scale
    LoadMode mode;
    bool (*has)(Kind);  // which kinds of file have it
};

constexpr FT_Int32 kMonoOutline = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
constexpr Rendering kRenderings[] = {
    // FreeType's default at 16 pixels takes the embedded bitmaps: the cells, neither hinted nor smoothed.
    {"Strike", 1, {FT_LOAD_DEFAULT, true}, [](Kind) { return true; }},
    {"Hinted", 1, {kMonoOutline, false}, [](Kind k) { return k == Kind::Outlines; }},
    {"Unhinted", 1, {kMonoOutline | FT_LOAD_NO_HINTING, false}, [](Kind k) { return k == Kind::Outlines; }},
    // At any other size the default is the outlines, and they keep the pixels square, hinted
    // (a font without hinting programs would go to FreeType's autohinter, which moves stems)
    // and smoothed without a grey pixel.
    {"Outline32", 2, {FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO, false}, [](Kind k) { return k == Kind::Outlines; }},
    {"Smooth32", 2, {FT_LOAD_DEFAULT, false, true}, [](Kind k) { return k == Kind::Outlines; }},
    // The OTB files have a strike at 32 pixels, which Pango takes rather than smoothing the 16-pixel one.
    {"Strike32", 2, {FT_LOAD_DEFAULT, true}, [](Kind k) { return k == Kind::BitmapSfnt; }},
};

struct FontCase {
    FontFile file;
    Rendering rendering;
};

void PrintTo(const FontFile& f, std::ostream* os) { *os << f.name; }
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.file.name << " " << c.rendering.name; }

std::vector<FontCase> fontCases()
{
    std::vector<FontCase> out;
    for (const FontFile& f : kFontFiles)
        for (const Rendering& r : kRenderings)
            if (r.has(f.kind))
                out.push_back({f, r});
    return out;
}

std::string testName(std::string s)
{
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

class FontCells : public testing::TestWithParam<FontCase> {};

TEST_P(FontCells, EveryCharacterIsTheToolsCellAtTheBaseline)
{
    const FontFile& file = GetParam().file;
    const Rendering& rendering = GetParam().rendering;
    FontFace font(fontPath(file.name), kGlyphSize * rendering.scale);
    ASSERT_TRUE(font.face()) << file.name << " cannot be opened at " << kGlyphSize * rendering.scale << " pixels";
    FT_Face face = font.face();
    // The 16-row cell is the line: 15 rows above the baseline, 1 below, no gap.
    const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
    EXPECT_EQ(face->size->metrics.ascender, 15 * 64 * rendering.scale);
    EXPECT_EQ(face->size->metrics.descender, -64 * rendering.scale);
    EXPECT_EQ(face->size->metrics.height, kGlyphSize * 64 * rendering.scale);
    if (file.kind == Kind::Outlines) {
        EXPECT_EQ(face->units_per_EM, 1024);
    }
    const int width = file.cellWidth * rendering.scale;
    for (const Mapped& m : mappedCharacters()) {
        const GlyphCell glyph = classifyByte(m.byte);
        ASSERT_NE(glyph.cls, GlyphClass::Other) << int{m.byte};
        EXPECT_NE(FT_Get_Char_Index(face, m.character), 0u) << "U+" << std::hex << m.character << " is missing";
        const auto rendered = renderCell(face, m.character, rendering.mode, ascender, file.cellWidth, rendering.scale);
        const auto expected = toolCell(glyph, file.cellWidth, rendering.scale);
        EXPECT_EQ(picture(rendered, width), picture(expected, width)) << "U+" << std::hex << m.character;
    }
}

INSTANTIATE_TEST_SUITE_P(Font, FontCells, testing::ValuesIn(fontCases()),
                         [](const testing::TestParamInfo<FontCase>& p) {
                             return testName(std::string(p.param.file.name) + "_" + p.param.rendering.name);
                         });

class FontFiles : public testing::TestWithParam<FontFile> {};

TEST_P(FontFiles, NamesItsFaceAndLeavesOtherCharactersOut)
{
    const FontFile& file = GetParam();
    FontFace font(fontPath(file.name));
    ASSERT_TRUE(font.face()) << file.name;
    FT_Face face = font.face();
    EXPECT_STREQ(face->family_name, file.family);
    EXPECT_TRUE(FT_IS_FIXED_WIDTH(face));
    EXPECT_EQ(picture(renderCell(face, ' ', {FT_LOAD_DEFAULT, true}, 15, file.cellWidth), file.cellWidth),
              picture(std::vector<bool>(static_cast<std::size_t>(file.cellWidth * kGlyphSize)), file.cellWidth));
    for (FT_ULong c : {0x21ul, 0x2Bul, 0x7Eul, 0xFF71ul, 0xFF9Ful, 0x3042ul, 0xFF21ul, 0xFF06ul})
        EXPECT_EQ(FT_Get_Char_Index(face, c), 0u) << "U+" << std::hex << c;
}

INSTANTIATE_TEST_SUITE_P(Font, FontFiles, testing::ValuesIn(kFontFiles),
                         [](const testing::TestParamInfo<FontFile>& p) { return testName(p.param.name); });

// The font files of assets/font that `keep` keeps.
std::vector<FontFile> filesWhere(bool (*keep)(const FontFile&))
{
    std::vector<FontFile> out;
    for (const FontFile& f : kFontFiles)
        if (keep(f))
            out.push_back(f);
    return out;
}

// A table of a face as FreeType hands it over, read as big-endian fields.
class RawTable {
public:
    RawTable(FT_Face face, FT_ULong tag)
    {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0) {
            bytes_.resize(length);
            if (FT_Load_Sfnt_Table(face, tag, 0, bytes_.data(), &length) != 0)
                bytes_.clear();
        }
    }
    bool empty() const { return bytes_.empty(); }
    unsigned u8(std::size_t at) const { return bytes_.at(at); }
    int s8(std::size_t at) const { return static_cast<signed char>(bytes_.at(at)); }
    unsigned u16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
    unsigned long u32(std::size_t at) const { return static_cast<unsigned long>(u16(at)) << 16 | u16(at + 2); }

private:
    std::vector<FT_Byte> bytes_;
};

class SfntTables : public testing::TestWithParam<FontFile> {};

// Programs take a face's advances and line from different tables, scaled to the size asked:
// HarfBuzz (Pango, Chromium) from hmtx and hhea, others from OS/2, FreeType at a strike's size
// from its metrics in EBLC. Every one must say the cell: its width × 16 pixels, 15 above the
// baseline, 1 below, no gap; and each covers the glyphs and characters the font has.
TEST_P(SfntTables, EveryTableSaysTheCellsAdvanceAndLine)
{
    const FontFile& file = GetParam();
    FontFace font(fontPath(file.name));
    ASSERT_TRUE(font.face()) << file.name;
    FT_Face face = font.face();
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    ASSERT_TRUE(head && hhea && os2 && post) << file.name;
    const long em = head->Units_Per_EM;  // FreeType gives a bitmap-only face's em as 0
    EXPECT_EQ(em, 1024);

    // In font units: the line at 16 pixels is 15 + 1 pixels, the advance the cell's width.
    const struct {
        const char* table;
        long ascender, descender, gap;
    } lines[] = {
        {"hhea", hhea->Ascender, hhea->Descender, hhea->Line_Gap},
        {"OS/2 typo", os2->sTypoAscender, os2->sTypoDescender, os2->sTypoLineGap},
        {"OS/2 win", os2->usWinAscent, -static_cast<long>(os2->usWinDescent), 0},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(line.ascender * kGlyphSize, 15 * em) << line.table;
        EXPECT_EQ(line.descender * kGlyphSize, -em) << line.table;
        EXPECT_EQ(line.gap, 0) << line.table;
    }
    const long advance = file.cellWidth * em / kGlyphSize;
    EXPECT_EQ(hhea->advance_Width_Max, advance);
    EXPECT_EQ(os2->xAvgCharWidth, advance);
    for (FT_UInt g = 0; g < static_cast<FT_UInt>(face->num_glyphs); ++g) {
        FT_Fixed units = 0;
        EXPECT_EQ(FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &units), 0);
        EXPECT_EQ(units, advance) << "glyph " << g;
    }
    EXPECT_NE(post->isFixedPitch, 0u);
    // Normal, or ultra-condensed: half the normal width.
    EXPECT_EQ(os2->usWidthClass, file.cellWidth == kGlyphSize ? 5 : 1);
    // The character range is the character map's.
    FT_UInt index = 0;
    FT_ULong last = FT_Get_First_Char(face, &index);
    EXPECT_EQ(os2->usFirstCharIndex, last);
    for (FT_ULong c = last; index != 0; c = FT_Get_Next_Char(face, c, &index))
        last = c;
    EXPECT_EQ(os2->usLastCharIndex, last);

    // EBLC: each strike's line and glyph range (every glyph, in its index subtables).
    const RawTable eblc(face, TTAG_EBLC);
    ASSERT_FALSE(eblc.empty()) << file.name;
    const unsigned long strikes = eblc.u32(4);
    EXPECT_EQ(strikes, file.kind == Kind::BitmapSfnt ? 2u : 1u);
    for (unsigned long i = 0; i < strikes; ++i) {
        const std::size_t size = 8 + 48 * i;  // the i-th bitmap size record
        const int scale = static_cast<int>(i) + 1;
        EXPECT_EQ(eblc.u8(size + 45), static_cast<unsigned>(kGlyphSize * scale)) << "ppem of strike " << i;
        EXPECT_EQ(eblc.s8(size + 16), 15 * scale) << "ascender of strike " << i;
        EXPECT_EQ(eblc.s8(size + 17), -scale) << "descender of strike " << i;
        EXPECT_EQ(eblc.u8(size + 18), static_cast<unsigned>(file.cellWidth * scale)) << "widthMax of strike " << i;
        EXPECT_EQ(eblc.u16(size + 40), 0u) << "first glyph of strike " << i;
        EXPECT_EQ(eblc.u16(size + 42), static_cast<unsigned>(face->num_glyphs - 1)) << "last glyph of strike " << i;
        const std::size_t array = eblc.u32(size);
        unsigned covered = 0;
        for (unsigned long j = 0; j < eblc.u32(size + 8); ++j)
            covered += eblc.u16(array + 8 * j + 2) - eblc.u16(array + 8 * j) + 1;
        EXPECT_EQ(covered, static_cast<unsigned>(face->num_glyphs)) << "glyphs in strike " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Font, SfntTables,
                         testing::ValuesIn(filesWhere([](const FontFile& f) { return f.kind != Kind::XBitmap; })),
                         [](const testing::TestParamInfo<FontFile>& p) { return testName(p.param.name); });

// A picture of the PBM format netpbm writes (P4: 1 = black, rows padded to whole bytes).
struct Pbm {
    int width = 0, height = 0;
    std::string bits;

    bool ink(int x, int y) const
    {
        const auto stride = static_cast<std::size_t>((width + 7) / 8);
        return (static_cast<unsigned char>(
                    bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)]) >>
                (7 - x % 8)) &
               1u;
    }
};

Pbm readPbm(const std::string& file)
{
    std::istringstream in(file);
    Pbm pbm;
    std::string magic;
    in >> magic >> pbm.width >> pbm.height;
    in.get();
    pbm.bits.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto size = static_cast<std::size_t>((pbm.width + 7) / 8) * static_cast<std::size_t>(pbm.height);
    if (magic != "P4" || pbm.bits.size() != size) {
        ADD_FAILURE() << "not a P4 picture of its size: " << magic << " " << pbm.width << " x " << pbm.height;
        pbm = {};
    }
    return pbm;
}

std::string utf8(FT_ULong c)
{
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    if (c < 0x800)
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

class BdfText : public testing::TestWithParam<FontFile> {};

// pbmtext writes a line of text in a BDF font's cells side by side, without margins.
TEST_P(BdfText, PbmtextDrawsEveryCharacterAsTheToolsCell)
{
    const FontFile& file = GetParam();
    const std::vector<Mapped> mapped = mappedCharacters();
    std::string line;
    for (const Mapped& m : mapped)
        line += utf8(m.character);
    const test::TempFolder folder("mira-pbmtext");
    const std::string text = folder.write("text.txt", line + "\n");
    const std::string out = folder.path("text.pbm");
    const std::string command =
        "LC_ALL=C.UTF-8 pbmtext -wchar -nomargins -font '" + fontPath(file.name) + "' < '" + text + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Pbm pbm = readPbm(test::TempFolder::read(out));
    ASSERT_EQ(pbm.width, file.cellWidth * static_cast<int>(mapped.size()));
    ASSERT_EQ(pbm.height, kGlyphSize);
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        std::vector<bool> drawn;
        for (int y = 0; y < kGlyphSize; ++y)
            for (int x = 0; x < file.cellWidth; ++x)
                drawn.push_back(pbm.ink(static_cast<int>(i) * file.cellWidth + x, y));
        EXPECT_EQ(picture(drawn, file.cellWidth),
                  picture(toolCell(classifyByte(mapped[i].byte), file.cellWidth), file.cellWidth))
            << "U+" << std::hex << mapped[i].character;
    }
}

INSTANTIATE_TEST_SUITE_P(Font, BdfText, testing::ValuesIn(filesWhere([](const FontFile& f) {
                             return std::string_view(f.name).ends_with(".bdf");
                         })),
                         [](const testing::TestParamInfo<FontFile>& p) { return testName(p.param.name); });

TEST(Font, SpaceIsAnEmptyCellAndOtherCharactersAreLeftOut)
{
    FontFace font;
    ASSERT_TRUE(font.face());
    FT_Face face = font.face();
    EXPECT_EQ(picture(renderCell(face, ' ', {FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO, false}, 15)),
              picture(std::vector<bool>(std::size_t{kGlyphSize} * kGlyphSize)));
    // What the tool draws as text has no glyph here, so programs fall back to another face.
    for (FT_ULong c : {0x21ul, 0x2Bul, 0x7Eul, 0xFF71ul, 0xFF9Ful, 0x3042ul, 0xFF21ul, 0xFF06ul})
        EXPECT_EQ(FT_Get_Char_Index(face, c), 0u) << "U+" << std::hex << c;
    EXPECT_EQ(face->num_glyphs, 2 + 26 + 10 + 7);  // .notdef, space and the cells
    EXPECT_TRUE(FT_IS_FIXED_WIDTH(face));
    EXPECT_STREQ(face->family_name, "Miranekuto");
}

TEST(Font, NameTableStatesTheLicence)
{
    for (const char* file : {"Miranekuto.ttf", "Miranekuto-Narrow.ttf", "Miranekuto.woff2", "Miranekuto-Narrow.woff2",
                             "Miranekuto.otb", "Miranekuto-Narrow.otb"}) {
        FontFace font(fontPath(file));
        ASSERT_TRUE(font.face()) << file;
        std::string licence;
        for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(font.face()); ++i) {
            FT_SfntName name;
            if (FT_Get_Sfnt_Name(font.face(), i, &name) == 0 && name.name_id == TT_NAME_ID_LICENSE &&
                name.platform_id == TT_PLATFORM_MACINTOSH)
                licence.assign(reinterpret_cast<const char*>(name.string), name.string_len);
        }
        EXPECT_NE(licence.find("SIL Open Font License, Version 1.1"), std::string::npos) << file << ": " << licence;
    }
}

}  // namespace
}  // namespace mira
