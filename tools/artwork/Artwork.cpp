// Draws every bitmap of the suite's editors as 24-bit BMP files into each
// editor's artwork/ folder and shell/artwork/ (see shell/artwork/README.md).
// Run by hand after a change; the pictures are committed and linked in by
// add_vandrel_artwork.
//
//   artwork SOURCE_DIR      (built by tools/CMakeLists.txt)
//
// Shapes are antialiased by sampling each pixel 4 x 4 times; labels use the
// suite's own glyph tables. Knobs are drawn on the panel colour kPanel, so a
// knob frame copied opaquely onto any of the three panels blends in.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/Fonts.h"
#include "platform/Surface.h"

using platform::IntRect;
using platform::Pixel;
using platform::Surface;
using platform::rgb;

namespace {

constexpr double kPi = 3.14159265358979323846;

const Pixel kPanel = rgb(38, 43, 50);
const Pixel kPanelDark = rgb(27, 31, 36);
const Pixel kPanelLight = rgb(58, 65, 75);
const Pixel kLabel = rgb(200, 205, 212);
const Pixel kLabelDim = rgb(130, 138, 148);
const Pixel kAccent = rgb(232, 164, 58);
const Pixel kPlate = rgb(222, 226, 214);
const Pixel kLit = rgb(124, 214, 92);
const Pixel kTransparent = rgb(255, 0, 0); // the pad handle's key colour, nowhere else

struct Colour {
    double r, g, b;
};
Colour colourOf(Pixel p) { return {(double)platform::redOf(p), (double)platform::greenOf(p), (double)platform::blueOf(p)}; }
Pixel pixelOf(const Colour& c)
{
    auto channel = [](double v) { return (int)std::lround(v < 0 ? 0 : v > 255 ? 255 : v); };
    return rgb(channel(c.r), channel(c.g), channel(c.b));
}
Pixel mix(Pixel a, Pixel b, double t)
{
    const Colour x = colourOf(a), y = colourOf(b);
    return pixelOf({x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t});
}

// A shape: for a point gives whether it is inside and, if so, its colour.
typedef std::function<bool(double x, double y, Pixel& colour)> Shape;

// Paints a shape over a region, antialiased by 16 samples per pixel.
void paint(Surface& s, const IntRect& area, const Shape& shape)
{
    for (int py = area.top; py < area.bottom; ++py)
        for (int px = area.left; px < area.right; ++px) {
            Colour sum = {0, 0, 0};
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    Pixel c;
                    if (shape(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4, c)) {
                        const Colour k = colourOf(c);
                        sum.r += k.r, sum.g += k.g, sum.b += k.b;
                        ++hits;
                    }
                }
            if (!hits)
                continue;
            const Colour old = colourOf(s.pixel(px, py));
            const double a = hits / 16.0;
            s.setPixel(px, py, pixelOf({sum.r / hits * a + old.r * (1 - a), sum.g / hits * a + old.g * (1 - a),
                                        sum.b / hits * a + old.b * (1 - a)}));
        }
}

void disc(Surface& s, double cx, double cy, double r, const std::function<Pixel(double, double)>& fill)
{
    IntRect box((int)std::floor(cx - r) - 1, (int)std::floor(cy - r) - 1, (int)std::ceil(cx + r) + 1,
                (int)std::ceil(cy + r) + 1);
    paint(s, box, [&](double x, double y, Pixel& c) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
            return false;
        c = fill(x, y);
        return true;
    });
}

void segment(Surface& s, double x1, double y1, double x2, double y2, double halfWidth, Pixel colour)
{
    IntRect box((int)std::floor(std::fmin(x1, x2) - halfWidth) - 1, (int)std::floor(std::fmin(y1, y2) - halfWidth) - 1,
                (int)std::ceil(std::fmax(x1, x2) + halfWidth) + 1, (int)std::ceil(std::fmax(y1, y2) + halfWidth) + 1);
    const double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
    paint(s, box, [&](double x, double y, Pixel& c) {
        double t = length2 > 0 ? ((x - x1) * dx + (y - y1) * dy) / length2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double ex = x1 + t * dx - x, ey = y1 + t * dy - y;
        if (ex * ex + ey * ey > halfWidth * halfWidth)
            return false;
        c = colour;
        return true;
    });
}

// A ring between two radii over the clockwise angles from `from` to `to`
// (radians, 0 straight up).
void arc(Surface& s, double cx, double cy, double inner, double outer, double from, double to, Pixel colour)
{
    IntRect box((int)(cx - outer) - 1, (int)(cy - outer) - 1, (int)(cx + outer) + 2, (int)(cy + outer) + 2);
    paint(s, box, [&](double x, double y, Pixel& c) {
        const double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
        if (d2 < inner * inner || d2 > outer * outer)
            return false;
        const double angle = std::atan2(dx, -dy); // clockwise from up
        if (angle < from || angle > to)
            return false;
        c = colour;
        return true;
    });
}

void roundRect(Surface& s, double left, double top, double right, double bottom, double radius,
               const std::function<Pixel(double, double)>& fill)
{
    IntRect box((int)std::floor(left), (int)std::floor(top), (int)std::ceil(right), (int)std::ceil(bottom));
    paint(s, box, [&](double x, double y, Pixel& c) {
        if (x < left || x > right || y < top || y > bottom)
            return false;
        const double qx = std::fmax(std::fmax(left + radius - x, x - (right - radius)), 0.0);
        const double qy = std::fmax(std::fmax(top + radius - y, y - (bottom - radius)), 0.0);
        if (qx * qx + qy * qy > radius * radius)
            return false;
        c = fill(x, y);
        return true;
    });
}

std::function<Pixel(double, double)> flat(Pixel p)
{
    return [p](double, double) { return p; };
}
std::function<Pixel(double, double)> vertical(Pixel top, Pixel bottom, double y0, double y1)
{
    return [=](double, double y) { return mix(top, bottom, (y - y0) / (y1 - y0)); };
}

enum Align { kLeftAligned, kCentred, kRightAligned };

void label(Surface& s, const char* text, int x, int baseline, Align align, Pixel colour, int size = 9,
           bool bold = true, const char* face = "Arial")
{
    const platform::Font& font = platform::findFont(face, size, bold);
    const int width = platform::textWidth(font, text);
    const int left = align == kLeftAligned ? x : align == kCentred ? x - width / 2 : x - width;
    s.drawText(font, left, baseline, text, colour);
}

// A label whose letters stand one pixel closer than the font sets them,
// right-aligned at x, for where the font's spacing leaves it no room.
void narrowLabel(Surface& s, const char* text, int right, int baseline, Pixel colour, int size, bool bold = true)
{
    const platform::Font& font = platform::findFont("Arial", size, bold);
    int width = 0;
    for (const char* c = text; *c; ++c)
        width += font.glyph((unsigned char)*c).advance - (c[1] ? 1 : 0);
    int x = right - width;
    for (const char* c = text; *c; ++c) {
        const char letter[2] = {*c, 0};
        s.drawText(font, x, baseline, letter, colour);
        x += font.glyph((unsigned char)*c).advance - 1;
    }
}

// A recessed line: dark above, light below, so the panel reads as one plate.
void groove(Surface& s, int x1, int y1, int x2, int y2)
{
    s.drawLine(x1, y1, x2, y2, kPanelDark);
    s.drawLine(x1 + (y1 == y2 ? 0 : 1), y1 + (y1 == y2 ? 1 : 0), x2 + (y1 == y2 ? 0 : 1), y2 + (y1 == y2 ? 1 : 0),
               kPanelLight);
}

void panelBase(Surface& s, int width, int height)
{
    s.create(width, height, kPanel);
    s.frameRect(IntRect(0, 0, width, height), kPanelDark);
    s.drawLine(1, 1, width - 1, 1, kPanelLight);
    s.drawLine(1, 1, 1, height - 1, kPanelLight);
}

// --- The shared pieces -------------------------------------------------------

// 151 frames of 36 x 36: the pointer turns clockwise through 270 degrees, from
// the lower left (frame 0) to the lower right (frame 150); the lit arc follows it.
Surface knobStrip()
{
    constexpr int kFrames = 151;
    Surface s;
    s.create(36, 36 * kFrames, kPanel);
    for (int frame = 0; frame < kFrames; ++frame) {
        const double cx = 18, cy = 18 + 36.0 * frame;
        const double start = -0.75 * kPi, angle = start + 1.5 * kPi * frame / (kFrames - 1);
        arc(s, cx, cy, 15.2, 17.2, start, 0.75 * kPi, kPanelDark);
        if (frame > 0)
            arc(s, cx, cy, 15.2, 17.2, start, angle, kAccent);
        disc(s, cx, cy + 1, 13, flat(rgb(20, 23, 27))); // shadow
        disc(s, cx, cy, 12.5, vertical(rgb(104, 112, 124), rgb(40, 45, 52), cy - 12.5, cy + 12.5));
        disc(s, cx, cy, 10.5, vertical(rgb(66, 72, 81), rgb(52, 58, 66), cy - 10.5, cy + 10.5));
        const double sx = std::sin(angle), sy = -std::cos(angle);
        segment(s, cx + 3.5 * sx, cy + 3.5 * sy, cx + 10 * sx, cy + 10 * sy, 1.1, rgb(244, 244, 240));
    }
    return s;
}

// Two 14 x 14 frames: off above, on below.
Surface switchPicture()
{
    Surface s;
    s.create(14, 28, kPanel);
    for (int on = 0; on < 2; ++on) {
        const double cx = 7, cy = 7 + 14.0 * on;
        disc(s, cx, cy, 6.6, vertical(rgb(20, 23, 27), rgb(80, 88, 98), cy - 6.6, cy + 6.6));
        if (on) {
            disc(s, cx, cy, 5, vertical(rgb(170, 240, 140), rgb(70, 170, 50), cy - 5, cy + 5));
            disc(s, cx - 1.5, cy - 1.8, 1.6, flat(rgb(226, 255, 214)));
        } else {
            disc(s, cx, cy, 5, vertical(rgb(60, 66, 74), rgb(44, 49, 56), cy - 5, cy + 5));
        }
    }
    return s;
}

// --- VandrelEQ ---------------------------------------------------------------

Surface equaliserPanel()
{
    Surface s;
    panelBase(s, 273, 283);
    // The response display and the scale switch cover (5, 5) ... (266, 119); a frame around them.
    s.fillRect(IntRect(3, 3, 269, 121), kPanelDark);
    s.frameRect(IntRect(2, 2, 270, 122), kPanelLight);
    const char* columns[] = {"LOW", "MID", "HIGH"};
    for (int c = 0; c < 3; ++c) {
        const int x = 89 * c;
        // Band switch at (18 + x, 126); the column's name beside it.
        label(s, columns[c], 36 + x, 137, kLeftAligned, kLabel, 10);
        groove(s, 6 + x, 143, 86 + x, 143);
        // Knobs at (8 + x, 147 / 187 / 227); value fields at (47 + x, 169 / 208 / 249).
        label(s, "GAIN", 47 + x, 165, kLeftAligned, kLabelDim, 8);
        label(s, "FREQ", 47 + x, 204, kLeftAligned, kLabelDim, 8);
        label(s, "Q", 47 + x, 245, kLeftAligned, kLabelDim, 8);
        for (int field : {169, 208, 249})
            s.frameRect(IntRect(46 + x, field - 1, 86 + x, field + 9), kPanelDark);
        if (c > 0)
            groove(s, x + 1, 126, x + 1, 264);
    }
    groove(s, 4, 266, 269, 266);
    label(s, "VANDREL", 136 - 2, 279, kRightAligned, kLabel, 10);
    label(s, "EQ", 136 + 2, 279, kLeftAligned, kAccent, 10);
    return s;
}

Surface responseBackground()
{
    Surface s;
    s.create(234, 108, rgb(255, 255, 255));
    s.frameRect(IntRect(0, 0, 234, 108), rgb(0, 0, 0));
    return s;
}

// Two 26 x 114 frames with the decibel marks beside the display's grid: the
// display (top 8) starts 3 rows below the switch (top 5), and its lines for
// +25, +12.5, 0, -12.5 and -25 dB on the narrow scale lie at display rows 1, 27,
// 54, 80 and 107 (the wide scale doubles the values).
Surface scaleSwitch()
{
    Surface s;
    s.create(26, 228, kPanelDark);
    const int rows[] = {1, 27, 54, 80, 107};
    const char* narrow[] = {"+25", "+12.5", "0", "-12.5", "-25"};
    const char* wide[] = {"+50", "+25", "0", "-25", "-50"};
    for (int frame = 0; frame < 2; ++frame) {
        const int top = 114 * frame;
        s.fillRect(IntRect(0, top, 26, top + 114), kPanelDark);
        s.frameRect(IntRect(0, top, 26, top + 114), frame ? kAccent : kPanelLight);
        for (int i = 0; i < 5; ++i) {
            const int y = top + 3 + rows[i];
            s.drawLine(22, y, 26, y, kLabelDim);
            label(s, frame ? wide[i] : narrow[i], 21, y + 3, kRightAligned, frame ? kAccent : kLabel, 8, false);
        }
        label(s, "dB", 13, top + 47, kCentred, kLabelDim, 8, false);
    }
    return s;
}

// --- reverb ------------------------------------------------------------------

// A light plate under a value field: the fields write black text over the
// background without clearing it, with the baseline on the field's bottom edge.
void valuePlate(Surface& s, int fieldLeft, int fieldTop)
{
    roundRect(s, fieldLeft - 3, fieldTop - 2, fieldLeft + 58, fieldTop + 15, 2.5, flat(kPlate));
}

Surface reverbBackground()
{
    Surface s;
    panelBase(s, 232, 144);
    struct Field {
        const char* name;
        int knobX, knobY;
    } fields[] = {{"ROOM SIZE", 7, 8}, {"DAMPING", 7, 48}, {"WIDTH", 7, 88}, {"DRY", 117, 48}, {"WET", 117, 88}};
    for (const Field& f : fields) {
        label(s, f.name, f.knobX + 40, f.knobY + 14, kLeftAligned, kLabelDim, 8);
        valuePlate(s, f.knobX + 40, f.knobY + 19);
    }
    groove(s, 108, 6, 108, 126);
    // The freeze switch at (132, 16).
    label(s, "FREEZE", 150, 27, kLeftAligned, kLabel, 9);
    groove(s, 4, 128, 228, 128);
    label(s, "VANDREL", 116 - 2, 140, kRightAligned, kLabel, 10);
    label(s, "REVERB", 116 + 2, 140, kLeftAligned, kAccent, 10);
    return s;
}

// --- Polytap -----------------------------------------------------------------

Surface polytapBackground()
{
    Surface s;
    panelBase(s, 540, 380);
    // The columns cover the top 362 rows; the strip below holds the name and the mix slider (476, 366).
    s.fillRect(IntRect(1, 362, 539, 379), kPanelDark);
    label(s, "POLYTAP", 8, 376, kLeftAligned, kAccent, 10);
    label(s, "delay network", 66, 376, kLeftAligned, kLabelDim, 9, false);
    label(s, "DRY", 472, 376, kRightAligned, kLabel, 8);
    label(s, "MIX", 430, 376, kRightAligned, kLabelDim, 8);
    return s;
}

Surface polytapColumn()
{
    Surface s;
    s.create(54, 362, kPanel);
    s.drawLine(0, 0, 0, 362, kPanelLight);
    s.drawLine(53, 0, 53, 362, kPanelDark);
    s.fillRect(IntRect(1, 0, 53, 12), kPanelDark); // under the voice number
    label(s, "IN", 3, 25, kLeftAligned, kLabelDim, 8);
    label(s, "DELAY", 27, 73, kCentred, kLabel, 8);
    label(s, "FEEDBACK", 27, 137, kCentred, kLabel, 8);
    label(s, "VOLUME", 27, 201, kCentred, kLabel, 8);
    groove(s, 4, 258, 50, 258);
    label(s, "FILTER", 27, 273, kCentred, kLabel, 8);
    s.frameRect(IntRect(4, 294, 51, 340), kPanelDark);
    // Right of the output menu (0 ... 36), before the column's edge at 53.
    narrowLabel(s, "OUT", 53, 357, kLabelDim, 8);
    return s;
}

// Two 46 x 12 halves: off above, on below.
Surface syncButton()
{
    Surface s;
    s.create(46, 24, kPanel);
    for (int on = 0; on < 2; ++on) {
        const double top = 12.0 * on;
        roundRect(s, 0.5, top + 0.5, 45.5, top + 11.5, 3,
                  on ? vertical(rgb(150, 226, 120), rgb(76, 160, 54), top, top + 12)
                     : vertical(rgb(76, 84, 95), rgb(48, 54, 62), top, top + 12));
        label(s, "SYNC", 23, (int)top + 10, kCentred, on ? rgb(20, 40, 16) : kLabel, 9);
    }
    return s;
}

Surface padBackground()
{
    Surface s;
    s.create(45, 44, rgb(22, 26, 31));
    for (int i = 1; i < 4; ++i) {
        s.drawLine(i * 45 / 4, 1, i * 45 / 4, 43, rgb(44, 50, 58));
        s.drawLine(1, i * 44 / 4, 44, i * 44 / 4, rgb(44, 50, 58));
    }
    s.frameRect(IntRect(0, 0, 45, 44), kPanelLight);
    return s;
}

// 5 x 5: a bright dot; the corners carry the transparent key colour.
Surface padHandle()
{
    Surface s;
    s.create(5, 5, kTransparent);
    const char* shape[] = {".###.", "#ooo#", "#ooo#", "#ooo#", ".###."};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (shape[y][x] != '.')
                s.setPixel(x, y, shape[y][x] == '#' ? rgb(20, 23, 27) : kAccent);
    return s;
}

Surface sliderBackground()
{
    Surface s;
    s.create(57, 13, kPanelDark);
    s.fillRect(IntRect(1, 5, 56, 8), rgb(14, 16, 19));
    s.drawLine(1, 8, 56, 8, kPanelLight);
    for (int i = 0; i <= 4; ++i)
        s.drawLine(1 + i * 54 / 4, 1, 1 + i * 54 / 4, 4, kLabelDim);
    return s;
}

Surface sliderHandle()
{
    Surface s;
    s.create(2, 13, kAccent);
    s.drawLine(1, 0, 1, 13, rgb(168, 112, 30));
    return s;
}

// --- Files -------------------------------------------------------------------

void put16(std::string& b, unsigned v) { b += (char)(v & 255), b += (char)((v >> 8) & 255); }
void put32(std::string& b, unsigned v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

bool writeBmp(const std::string& path, const Surface& s)
{
    const unsigned stride = ((unsigned)s.width() * 3 + 3) & ~3u;
    const unsigned size = stride * (unsigned)s.height();
    std::string b = "BM";
    put32(b, 54 + size);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, (unsigned)s.width());
    put32(b, (unsigned)s.height());
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, size);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = s.height() - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) {
            const Pixel p = s.pixel(x, y);
            row += (char)platform::blueOf(p), row += (char)platform::greenOf(p), row += (char)platform::redOf(p);
        }
        row.resize(stride, '\0');
        b += row;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && written;
}

bool hasKeyColour(const Surface& s)
{
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) == kTransparent)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: artwork SOURCE_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Picture {
        const char* file;
        Surface (*draw)();
        bool keyed;
    } pictures[] = {
        {"shell/artwork/knob-strip.bmp", knobStrip, false},
        {"shell/artwork/switch.bmp", switchPicture, false},
        {"equaliser/artwork/panel.bmp", equaliserPanel, false},
        {"equaliser/artwork/response.bmp", responseBackground, false},
        {"equaliser/artwork/scale-switch.bmp", scaleSwitch, false},
        {"reverb/artwork/background.bmp", reverbBackground, false},
        {"polytap/artwork/background.bmp", polytapBackground, false},
        {"polytap/artwork/column.bmp", polytapColumn, false},
        {"polytap/artwork/sync-button.bmp", syncButton, false},
        {"polytap/artwork/pad.bmp", padBackground, false},
        {"polytap/artwork/pad-handle.bmp", padHandle, true},
        {"polytap/artwork/slider.bmp", sliderBackground, false},
        {"polytap/artwork/slider-handle.bmp", sliderHandle, false},
    };
    for (const Picture& p : pictures) {
        const Surface s = p.draw();
        if (hasKeyColour(s) != p.keyed) {
            std::fprintf(stderr, "artwork: %s %s the transparent colour\n", p.file, p.keyed ? "lacks" : "contains");
            return 1;
        }
        if (!writeBmp(dir + "/" + p.file, s)) {
            std::fprintf(stderr, "artwork: cannot write %s/%s\n", dir.c_str(), p.file);
            return 1;
        }
    }
    return 0;
}
