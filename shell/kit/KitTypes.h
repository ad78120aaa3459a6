// Plain value types of the editor kit: points, rectangles, colours, fonts,
// mouse buttons and the style bits the controls understand.
#pragma once

struct CPoint {
    CPoint(long h = 0, long v = 0) : h(h), v(v) {}
    CPoint& offset(long dh, long dv)
    {
        h += dh;
        v += dv;
        return *this;
    }
    bool operator==(const CPoint& other) const { return h == other.h && v == other.v; }
    bool operator!=(const CPoint& other) const { return !(*this == other); }

    long h;
    long v;
};

// Half-open: a rectangle covers left <= x < right, top <= y < bottom.
struct CRect {
    CRect(long left = 0, long top = 0, long right = 0, long bottom = 0)
        : left(left), top(top), right(right), bottom(bottom)
    {
    }
    long width() const { return right - left; }
    long height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    CRect& offset(long dh, long dv)
    {
        left += dh;
        right += dh;
        top += dv;
        bottom += dv;
        return *this;
    }
    CRect& moveTo(long h, long v) { return offset(h - left, v - top); }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    bool rectOverlap(const CRect& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // Intersection; empty (and placed at this rectangle's corner) when they do not meet.
    CRect& bound(const CRect& other);
    // Smallest rectangle holding both; an empty rectangle adds nothing.
    CRect& unite(const CRect& other);
    bool operator==(const CRect& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator!=(const CRect& other) const { return !(*this == other); }

    long left;
    long top;
    long right;
    long bottom;
};

struct CColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;
    bool operator==(const CColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const CColor& other) const { return !(*this == other); }
};

extern const CColor kBlackCColor;
extern const CColor kWhiteCColor;
extern const CColor kGreyCColor;
extern const CColor kRedCColor;

// The kit's font table, by index. Editors pick a font by its place in the table.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumStandardFonts
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

enum CLineStyle { kLineSolid = 0 };

// Mouse buttons and modifier keys, as one bit set.
enum CButton {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6
};

// Style bits of text displays, option menus and sliders.
enum CViewStyle {
    k3DIn = 1 << 0,
    k3DOut = 1 << 1,
    kShadowText = 1 << 2,
    kHorizontal = 1 << 3,
    kVertical = 1 << 4,
    kLeft = 1 << 5,   // slider minimum at the left end (the default)
    kRight = 1 << 6,  // slider minimum at the right end
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kNoFrame = 1 << 14
};

// How knobs follow a drag; the host chooses through the editor.
// "Relativ" as the interface's own name has it, which hosts send as 1.
enum CKnobMode { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };
