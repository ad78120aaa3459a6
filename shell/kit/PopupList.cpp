/*
 * Lays out, draws and runs a menu's entries in one surface, which a pop-up window shows when the
 * frame has a window. open() counts the entries and layOut() fixes the rows and columns, on which
 * drawing and hit testing both rely through entryRect(). Messages find the list through the
 * window's user data and become hover(), press() or paint(). A choice or dismissal ends in a call
 * to the owner, after which no member may be touched.
 */
#include "PopupList.h"

#include "DrawContext.h"
#include "KitWindows.h"
#include "platform/Fonts.h"
#include "shell/Module.h"

namespace {

const char kListClass[] = "VandrelKitMenu";
bool listClassRegistered = false;

// Rows of the font's line height plus this, a one-pixel border, and room
// left of the text for the mark of the current entry.
constexpr long kRowExtra = 2;
constexpr long kTextLeft = 10;
constexpr long kTextRight = 6;
constexpr long kBorder = 1;

long atLeast(long value, long least)
{
    return value > least ? value : least;
}

long atMost(long value, long most)
{
    return value < most ? value : most;
}

platform::MessageResult PLATFORM_CALLBACK listProcedure(platform::WindowHandle window, unsigned int message,
                                                        platform::WParam wParam, platform::LParam lParam)
{
    // Null until open() has stored the list; messages sent while the window is being created get
    // the default handling.
    CPopupList* list = static_cast<CPopupList*>(platform::userData(window));
    if (list) {
        switch (message) {
        case platform::kPaint:
            list->paint(platform::beginPaint(window));
            platform::endPaint(window);
            return 0;
        case platform::kMouseMove:
            list->hover(kitwindows::pointOf(lParam));
            return 0;
        case platform::kLButtonDown:
        case platform::kRButtonDown:
        case platform::kMButtonDown:
            list->press(kitwindows::pointOf(lParam), message == platform::kLButtonDown);
            return 0; // the list may be gone
        case platform::kCaptureChanged:
            // Another window took the mouse (another program, on Windows): as a press outside.
            list->press(CPoint(-1, -1), false);
            return 0;
        default:
            break;
        }
    }
    return platform::defaultProcedure(window, message, wParam, lParam);
}

} // namespace

CPopupList::CPopupList(Owner& owner, const Style& style, long current)
    : owner(owner), style(style), current(current), count(0), rowHeight(1), columnWidth(1), rows(0), columns(0),
      highlight(current), scale(1), window(nullptr)
{
}

CPopupList::~CPopupList()
{
    if (window) {
        // Its last messages (the capture going with it) find no list.
        platform::setUserData(window, nullptr);
        platform::destroyWindow(window);
    }
}

void CPopupList::layOut(const CScreenPlace& place, const CRect& at)
{
    const platform::Font& font = kitFont(style.font);
    rowHeight = font.lineHeight + kRowExtra;
    long textWidth = 0;
    for (long i = 0; i < count; ++i)
        textWidth = atLeast(textWidth, platform::textWidth(font, owner.popupEntry(i)));
    // The border goes around all columns together, so it is taken off here and added once to the
    // width. With text 50 wide and a menu 80 wide, the column is 78 and a one-column list is 80
    // again.
    columnWidth = atLeast(textWidth + kTextLeft + kTextRight, at.width()) - 2 * kBorder;

    // As many rows as the screen holds, and columns for the rest; the columns
    // as even as they can be.
    scale = place.scale;
    const long screenWidth = place.screen.width() / scale, screenHeight = place.screen.height() / scale;
    // At least one row, even on a screen lower than a row, since the next step divides by this.
    const long fit = atLeast((screenHeight - 2 * kBorder) / rowHeight, 1);
    // Both divisions round up: 50 entries where 20 rows fit need 3 columns, and then 17 rows
    // instead of 20, which fills the columns 17, 17 and 16.
    columns = (count + fit - 1) / fit;
    columns = atLeast(atMost(columns, (screenWidth - 2 * kBorder) / columnWidth), 1);
    rows = (count + columns - 1) / columns;
    const long width = columns * columnWidth + 2 * kBorder, height = rows * rowHeight + 2 * kBorder;

    // Below the menu where it fits, else above it, else at the screen's
    // bottom; never past the screen's edges.
    const CRect& screen = place.screen;
    // From here on lengths are in screen pixels. Each shown length is a whole multiple of the
    // scale, so open() can divide it back into surface pixels without a remainder.
    const long shownWidth = atMost(width, screenWidth) * scale, shownHeight = atMost(height, screenHeight) * scale;
    const CRect menu(place.origin.h + at.left * scale, place.origin.v + at.top * scale,
                     place.origin.h + at.right * scale, place.origin.v + at.bottom * scale);
    // On a screen 600 high, a list of 100 below a menu at 560 to 580 would end at 680, so it goes
    // above, at 460.
    long top = menu.bottom;
    if (top + shownHeight > screen.bottom)
        top = menu.top - shownHeight;
    if (top < screen.top)
        top = screen.bottom - shownHeight;
    top = atLeast(top, screen.top);
    long left = menu.left;
    if (left + shownWidth > screen.right)
        left = screen.right - shownWidth;
    left = atLeast(left, screen.left);
    rect = CRect(left, top, left + shownWidth, top + shownHeight);
}

bool CPopupList::open(CFrameServices& frame, const CRect& at)
{
    count = owner.popupEntryCount();
    if (count <= 0)
        return false;
    layOut(frame.getScreenPlace(), at);
    if (!pixels.create((int)(rect.width() / scale), (int)(rect.height() / scale)))
        return false;
    // A current entry beyond the count lights nothing; key() relies on the highlight being below
    // the count.
    if (highlight >= count)
        highlight = -1;
    draw();
    const platform::WindowHandle parent = frame.getWindow();
    if (!parent)
        return true;
    if (!kitwindows::classReady(kListClass, listProcedure, listClassRegistered))
        return false;
    window = platform::createWindow(kListClass, shell::moduleHandle(), platform::WindowKind::kPopup,
                                    platform::nativeWindow(parent), (int)rect.left, (int)rect.top, pixels.width(),
                                    pixels.height(), (int)scale);
    if (!window)
        return false;
    // The list must be stored before the window is shown and takes the mouse, or the first
    // messages would not reach it.
    platform::setUserData(window, this);
    platform::showWindow(window);
    platform::setCapture(window);
    return true;
}

CRect CPopupList::entryRect(long index) const
{
    if (index < 0 || index >= count || rows <= 0)
        return CRect();
    // Entries run down a column first: with 17 rows, entry 20 is in column 1, row 3.
    const long left = kBorder + (index / rows) * columnWidth, top = kBorder + (index % rows) * rowHeight;
    return CRect(left, top, left + columnWidth, top + rowHeight);
}

long CPopupList::entryAt(const CPoint& where) const
{
    // Tested before the division, which rounds toward zero and would count a point on the top or
    // left border as part of the first row or column.
    if (rows <= 0 || where.h < kBorder || where.v < kBorder)
        return -1;
    const long column = (where.h - kBorder) / columnWidth, row = (where.v - kBorder) / rowHeight;
    if (column >= columns || row >= rows)
        return -1;
    // The last column may be short: 5 entries in 3 rows leave column 1, row 2 with index 5, which
    // is no entry.
    const long index = column * rows + row;
    return index < count && entryRect(index).pointInside(where) ? index : -1;
}

void CPopupList::draw()
{
    CDrawContext context(nullptr, &pixels);
    const CRect whole(0, 0, pixels.width(), pixels.height());
    context.setFont(style.font);
    context.setFillColor(style.back);
    context.fillRect(whole);
    context.setFrameColor(style.text);
    context.drawRect(whole);
    // Keeps the entries' fills and text off the border just drawn.
    context.setClipRect(CRect(kBorder, kBorder, whole.right - kBorder, whole.bottom - kBorder));
    for (long i = 0; i < count; ++i) {
        const CRect cell = entryRect(i);
        const bool lit = i == highlight;
        if (lit) {
            context.setFillColor(style.text);
            context.fillRect(cell);
        }
        // The lit entry swaps the two colours, and the mark of the current entry follows, so that
        // it shows on either ground.
        const CColor ink = lit ? style.back : style.text;
        if (i == current) {
            // A square of 4 by 4 pixels at half the row's height: a row from 1 to 17 has its
            // middle at 9 and the mark from 7 to 11.
            const long middle = (cell.top + cell.bottom) / 2;
            context.setFillColor(ink);
            context.fillRect(CRect(cell.left + 2, middle - 2, cell.left + 6, middle + 2));
        }
        context.setFontColor(ink);
        context.drawString(owner.popupEntry(i), CRect(cell.left + kTextLeft - kBorder, cell.top, cell.right, cell.bottom),
                           false, kLeftText);
    }
}

void CPopupList::show()
{
    if (window)
        platform::present(window, pixels, platform::IntRect(0, 0, pixels.width(), pixels.height()), 0, 0);
}

void CPopupList::paint(const platform::IntRect& area)
{
    if (window)
        platform::present(window, pixels, area, area.left, area.top);
}

void CPopupList::light(long index)
{
    // Pointer moves within one entry end here without a redraw. An index of -1 puts the light out.
    if (index == highlight)
        return;
    highlight = index;
    draw();
    show();
}

void CPopupList::hover(const CPoint& where)
{
    light(entryAt(where));
}

void CPopupList::press(const CPoint& where, bool left)
{
    // Buttons other than the left one count as a press outside, wherever they land.
    const long index = left ? entryAt(where) : -1;
    if (index >= 0)
        owner.popupChose(index);
    else
        owner.popupDismissed();
}

bool CPopupList::key(unsigned int key)
{
    // Steps start at the lit entry, else at the current one if it is valid, else at the first.
    const long from = highlight >= 0 ? highlight : current >= 0 && current < count ? current : 0;
    long to = from;
    switch (key) {
    case platform::kVkUp:
        // With nothing lit, the first press of up or down lights the starting entry itself instead
        // of stepping past it.
        to = highlight >= 0 ? from - 1 : from;
        break;
    case platform::kVkDown:
        to = highlight >= 0 ? from + 1 : from;
        break;
    case platform::kVkLeft:
        // One column is as many entries as there are rows: with 3 rows, left goes from entry 4 to
        // entry 1.
        to = from - rows;
        break;
    case platform::kVkRight:
        to = from + rows;
        break;
    case platform::kVkReturn:
        if (highlight >= 0)
            owner.popupChose(highlight);
        else
            owner.popupDismissed();
        return true;
    case platform::kVkEscape:
        owner.popupDismissed();
        return true;
    default:
        return false;
    }
    // There is no wrapping: a step past either end leaves the light where it is, but the key still
    // counts as used.
    if (to >= 0 && to < count)
        light(to);
    return true;
}
