// Antialiased glyph tables compiled into the libraries, so text needs no font
// files at run time and looks the same everywhere. The tables are made once
// by tools/fontgen from Liberation Sans (the Arial-style faces) and DejaVu
// Sans ("Verdana"), ASCII 32 ... 126, in the sizes listed in generated/FontTables.cpp.
#pragma once

#include <cstdint>

namespace platform {

constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

// One character: a coverage bitmap (one byte per pixel, 0 ... 255, rows top
// to bottom) placed relative to the pen position on the baseline.
struct Glyph {
    int16_t advance;  // pen movement to the next character, pixels
    int16_t left;     // bitmap's first column, relative to the pen
    int16_t top;      // rows of the bitmap above the baseline
    uint16_t width;   // bitmap size
    uint16_t height;
    uint32_t offset;  // first byte of the bitmap in Font::coverage
};

struct Font {
    const char* face;  // family the glyphs come from, e.g. "Liberation Sans"
    int pixelSize;     // character (em) height in pixels, as Win32's height -size
    bool bold;
    int ascent;        // pixels above the baseline, rounded up
    int descent;       // pixels below the baseline, rounded up
    int lineHeight;    // baseline to baseline
    const Glyph* glyphs;       // kGlyphCount entries, from kFirstGlyph
    const uint8_t* coverage;

    // The glyph of a byte; '?' for anything outside 32 ... 126.
    const Glyph& glyph(unsigned char c) const
    {
        return glyphs[(c >= kFirstGlyph && c <= kLastGlyph ? c : '?') - kFirstGlyph];
    }
};

// The table for a face name and a pixel size. Names are matched without
// regard to case: "Arial", "Helvetica", "Liberation Sans", "Sans Serif" and
// "MS Sans Serif" give Liberation Sans; "Verdana", "Tahoma" and "DejaVu Sans"
// give DejaVu Sans; an empty, null or unknown name gives the default face
// (Liberation Sans). A size without a table gives the nearest size made (the
// smaller one on a tie); bold without a bold table gives regular. Never fails.
const Font& findFont(const char* face, int pixelSize, bool bold = false);

// Liberation Sans, 12 pixels, regular.
const Font& defaultFont();

// Every table compiled in, for tests and tools.
int fontCount();
const Font& fontAt(int index);

} // namespace platform
