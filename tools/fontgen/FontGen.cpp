// Rasterises the suite's glyph tables once, into platform/generated/FontTables.cpp.
// Run by hand after changing the faces or sizes; its output is committed, so
// builds need no fonts and every system draws the same pixels.
//
//   fontgen OUTPUT.cpp [FONT_DIR]     (FONT_DIR default /usr/share/fonts/truetype)
//   (built by tools/CMakeLists.txt; needs libfreetype-dev,
//   fonts-liberation and fonts-dejavu-core)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct FaceFile {
    const char* family;
    const char* regular;
    const char* bold;
};

const FaceFile kFaces[] = {
    {"Liberation Sans", "liberation/LiberationSans-Regular.ttf", "liberation/LiberationSans-Bold.ttf"},
    {"DejaVu Sans", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf"},
};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 24};
constexpr int kFirst = 32;
constexpr int kLast = 126;

struct GlyphOut {
    int advance, left, top, width, height;
    unsigned offset;
};

int ceilPixels(long v26_6) { return (int)((v26_6 + 63) >> 6); }

std::string identifier(const std::string& family, int size, bool bold)
{
    std::string id;
    for (char c : family)
        if (c != ' ')
            id += c;
    return id + std::to_string(size) + (bold ? "Bold" : "Regular");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fontgen OUTPUT.cpp [FONT_DIR]\n");
        return 2;
    }
    const std::string dir = argc > 2 ? argv[2] : "/usr/share/fonts/truetype";
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        std::fprintf(stderr, "fontgen: FreeType does not start\n");
        return 1;
    }
    std::string out;
    out += "// Made by tools/fontgen from Liberation Sans and DejaVu Sans; do not edit. Made again with\n"
           "//   cmake -S tools -B build-tools -G Ninja && ninja -C build-tools\n"
           "//   build-tools/fontgen platform/generated/FontTables.cpp\n";
    out += "#include \"platform/Fonts.h\"\n\nnamespace platform {\n\nnamespace {\n\n";
    std::string table = "const Font kFonts[] = {\n";
    int count = 0;
    for (const FaceFile& faceFile : kFaces) {
        for (int bold = 0; bold < 2; ++bold) {
            const std::string path = dir + "/" + (bold ? faceFile.bold : faceFile.regular);
            FT_Face face;
            if (FT_New_Face(library, path.c_str(), 0, &face)) {
                std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
                return 1;
            }
            for (int size : kSizes) {
                FT_Set_Pixel_Sizes(face, 0, size);
                std::vector<GlyphOut> glyphs;
                std::vector<unsigned char> coverage;
                for (int c = kFirst; c <= kLast; ++c) {
                    GlyphOut g{};
                    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) {
                        std::fprintf(stderr, "fontgen: no glyph %d in %s\n", c, path.c_str());
                        return 1;
                    }
                    FT_GlyphSlot slot = face->glyph;
                    const FT_Bitmap& bm = slot->bitmap;
                    g.advance = (int)((slot->advance.x + 32) >> 6);
                    g.left = slot->bitmap_left;
                    g.top = slot->bitmap_top;
                    g.width = (int)bm.width;
                    g.height = (int)bm.rows;
                    g.offset = (unsigned)coverage.size();
                    for (unsigned y = 0; y < bm.rows; ++y)
                        for (unsigned x = 0; x < bm.width; ++x)
                            coverage.push_back(bm.buffer[y * bm.pitch + x]);
                    glyphs.push_back(g);
                }
                const std::string id = identifier(faceFile.family, size, bold != 0);
                out += "const uint8_t k" + id + "Coverage[] = {";
                for (size_t i = 0; i < coverage.size(); ++i) {
                    if (i % 32 == 0)
                        out += "\n    ";
                    out += std::to_string(coverage[i]) + ",";
                }
                out += "\n};\n\nconst Glyph k" + id + "Glyphs[] = {\n";
                for (const GlyphOut& g : glyphs)
                    out += "    {" + std::to_string(g.advance) + ", " + std::to_string(g.left) + ", " +
                           std::to_string(g.top) + ", " + std::to_string(g.width) + ", " +
                           std::to_string(g.height) + ", " + std::to_string(g.offset) + "},\n";
                out += "};\n\n";
                const FT_Size_Metrics& m = face->size->metrics;
                table += "    {\"" + std::string(faceFile.family) + "\", " + std::to_string(size) + ", " +
                         (bold ? "true" : "false") + ", " + std::to_string(ceilPixels(m.ascender)) + ", " +
                         std::to_string(ceilPixels(-m.descender)) + ", " + std::to_string(ceilPixels(m.height)) +
                         ", k" + id + "Glyphs, k" + id + "Coverage},\n";
                ++count;
            }
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
    out += table + "};\n\n} // namespace\n\n";
    out += "int fontCount() { return " + std::to_string(count) + "; }\n\n";
    out += "const Font& fontAt(int index) { return kFonts[index >= 0 && index < " + std::to_string(count) +
           " ? index : 0]; }\n\n} // namespace platform\n";
    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
