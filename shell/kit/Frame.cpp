#include "Frame.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "Controls.h"
#include "DrawContext.h"
#include "GUIEditor.h"
#include "platform/Fonts.h"
#include "shell/Module.h"

namespace {

const char kFrameClass[] = "VandrelKitFrame";
const char kMenuClass[] = "VandrelKitMenu";

// Room for separate dirty parts per idle; more are merged into the last.
constexpr int kMaxDirtyParts = 32;
// Pause per step of a drag loop, so tracking the mouse does not spin the processor.
constexpr int kDragPauseMilliseconds = 5;

// Pop-up list layout: rows of the font's line height plus this, a one-pixel
// border, and room left of the text for the mark of the current entry.
constexpr long kMenuRowExtra = 2;
constexpr long kMenuTextLeft = 10;
constexpr long kMenuTextRight = 6;

long buttonsOf(unsigned int flags)
{
    long buttons = 0;
    if (flags & platform::kMkLButton)
        buttons |= kLButton;
    if (flags & platform::kMkMButton)
        buttons |= kMButton;
    if (flags & platform::kMkRButton)
        buttons |= kRButton;
    if (flags & platform::kMkShift)
        buttons |= kShift;
    if (flags & platform::kMkControl)
        buttons |= kControl;
    if (flags & platform::kMkAlt)
        buttons |= kAlt;
    return buttons;
}

CPoint pointOf(platform::LParam lParam)
{
    return CPoint(platform::pointX(lParam), platform::pointY(lParam));
}

platform::IntRect intRectOf(const CRect& r)
{
    return platform::IntRect((int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
}

platform::MessageResult PLATFORM_CALLBACK frameProcedure(platform::WindowHandle window, unsigned int message,
                                                         platform::WParam wParam, platform::LParam lParam)
{
    CFrame* frame = static_cast<CFrame*>(platform::userData(window));
    if (frame) {
        switch (message) {
        case platform::kPaint:
            frame->paint(platform::beginPaint(window));
            platform::endPaint(window);
            return 0;
        case platform::kLButtonDown:
        case platform::kRButtonDown:
        case platform::kMButtonDown: {
            // Mouse messages carry no Alt key: ask for it.
            const unsigned int alt = platform::asyncInputState(window) & platform::kMkAlt;
            frame->mouseDown(pointOf(lParam), buttonsOf((unsigned int)wParam | alt));
            return 0;
        }
        default:
            break;
        }
    }
    return platform::defaultProcedure(window, message, wParam, lParam);
}

platform::MessageResult PLATFORM_CALLBACK menuProcedure(platform::WindowHandle window, unsigned int message,
                                                        platform::WParam wParam, platform::LParam lParam)
{
    CFrame* frame = static_cast<CFrame*>(platform::userData(window));
    if (frame) {
        const CRect& at = frame->getMenuRect();
        CPoint where = pointOf(lParam);
        where.offset(at.left, at.top);
        switch (message) {
        case platform::kPaint:
            frame->paintMenu(platform::beginPaint(window));
            platform::endPaint(window);
            return 0;
        case platform::kMouseMove:
            frame->menuHover(where);
            return 0;
        case platform::kLButtonDown:
            frame->menuPress(where);
            return 0;
        default:
            break;
        }
    }
    return platform::defaultProcedure(window, message, wParam, lParam);
}

// Each class once per library, whichever editor's thread comes first; the
// platform sees to it that no class outlives the library's procedures.
std::mutex classLock;
bool frameClassRegistered = false;
bool menuClassRegistered = false;

bool classReady(const char* name, platform::WindowProcedure procedure, bool& registered)
{
    std::lock_guard<std::mutex> hold(classLock);
    if (!registered)
        registered = platform::registerWindowClass(name, procedure, shell::moduleHandle());
    return registered;
}

} // namespace

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(size, nullptr), editor(editor), systemWindow(systemWindow), window(nullptr),
      surfaceReady(false), tracking(false), pointerSource(nullptr), openedMenu(nullptr), menuWindow(nullptr),
      menuRowHeight(0), menuHighlight(-1)
{
    frame = this;
    surfaceReady = pixels.create((int)size.width(), (int)size.height());
    if (systemWindow && surfaceReady && classReady(kFrameClass, frameProcedure, frameClassRegistered)) {
        window = platform::createWindow(kFrameClass, shell::moduleHandle(), platform::WindowKind::kChild,
                                        systemWindow, (int)size.left, (int)size.top, (int)size.width(),
                                        (int)size.height());
        if (window) {
            platform::setUserData(window, this);
            platform::showWindow(window);
        }
    }
    setDirty();
}

CFrame::~CFrame()
{
    closeMenu();
    if (window) {
        platform::setUserData(window, nullptr);
        if (platform::captureWindow() == window)
            platform::releaseCapture();
        platform::destroyWindow(window);
        window = nullptr;
    }
    // While this is still a whole frame: views may ask it on their way out.
    removeAll();
}

void CFrame::redrawDirty()
{
    CRect parts[kMaxDirtyParts];
    int partCount = 0;
    auto sink = [&](const CRect& part) {
        if (partCount < kMaxDirtyParts)
            parts[partCount++] = part;
        else
            parts[kMaxDirtyParts - 1].unite(part);
    };
    collectDirty(CPoint(0, 0), sink);
    CView::setDirty(false);
    for (int i = 0; i < partCount; ++i)
        redrawRect(parts[i]);
}

void CFrame::idle()
{
    if (!surfaceReady)
        return;
    redrawDirty();
    present();
}

void CFrame::doIdleStuff()
{
    if (editor)
        editor->idle();
    else {
        platform::pumpEvents();
        idle();
    }
    if (window)
        std::this_thread::sleep_for(std::chrono::milliseconds(kDragPauseMilliseconds));
}

void CFrame::redrawRect(const CRect& rect)
{
    if (!surfaceReady)
        return;
    CRect area = rect;
    area.bound(CRect(0, 0, size.width(), size.height()));
    if (area.isEmpty())
        return;
    CDrawContext context(this, &pixels);
    drawRect(&context, area);
    damage.unite(area);
}

void CFrame::redraw()
{
    CView::setDirty(false);
    redrawRect(CRect(0, 0, size.width(), size.height()));
    present();
}

void CFrame::present()
{
    if (window && !damage.isEmpty())
        platform::present(window, pixels, intRectOf(damage), (int)damage.left, (int)damage.top);
    damage = CRect();
}

void CFrame::paint(const platform::IntRect& area)
{
    if (!surfaceReady)
        return;
    if (isDirty())
        redrawDirty();
    present();
    platform::present(window, pixels, area, area.left, area.top);
}

bool CFrame::beginEdit(long index)
{
    return editor && editor->beginEdit((VstInt32)index);
}

bool CFrame::endEdit(long index)
{
    return editor && editor->endEdit((VstInt32)index);
}

void CFrame::getCurrentMouseLocation(CPoint& where)
{
    if (pointerSource) {
        pointerSource->location(where);
        return;
    }
    int x = 0, y = 0;
    if (window && platform::cursorPosition(window, x, y))
        where = CPoint(x, y);
}

long CFrame::getCurrentMouseButtons()
{
    if (pointerSource)
        return pointerSource->buttons();
    return window ? buttonsOf(platform::asyncInputState(window)) : 0;
}

void CFrame::mouseDown(const CPoint& where, long buttons)
{
    if (tracking)
        return;
    if (openedMenu) {
        if (menuRect.pointInside(where))
            menuPress(where);
        else
            closeMenu();
        return;
    }
    tracking = true;
    if (window)
        platform::setCapture(window);
    CDrawContext context(this, &pixels);
    CPoint at = where;
    mouseInside(&context, at, buttons);
    if (window && platform::captureWindow() == window)
        platform::releaseCapture();
    tracking = false;
    idle();
}

bool CFrame::openMenu(COptionMenu* menu)
{
    closeMenu();
    if (!menu || menu->getNbEntries() <= 0 || !surfaceReady)
        return false;
    const platform::Font& font = kitFont(menu->getFont());
    const long rowHeight = font.lineHeight + kMenuRowExtra;
    long width = 0;
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        const long textWidth = platform::textWidth(font, menu->getEntry(i));
        if (textWidth > width)
            width = textWidth;
    }
    const CRect at = menu->getFrameRect();
    width += kMenuTextLeft + kMenuTextRight;
    if (width < at.width())
        width = at.width();
    long height = menu->getNbEntries() * rowHeight + 2;
    const long frameWidth = size.width(), frameHeight = size.height();
    width = width < frameWidth ? width : frameWidth;
    height = height < frameHeight ? height : frameHeight;

    long top = at.bottom;
    if (top + height > frameHeight)
        top = at.top - height;
    if (top < 0)
        top = frameHeight - height;
    long left = at.left;
    if (left + width > frameWidth)
        left = frameWidth - width;
    if (left < 0)
        left = 0;

    if (!menuPixels.create((int)width, (int)height))
        return false;
    openedMenu = menu;
    menuRect = CRect(left, top, left + width, top + height);
    menuRowHeight = rowHeight;
    menuHighlight = menu->getCurrent();
    drawMenu();
    if (window && classReady(kMenuClass, menuProcedure, menuClassRegistered)) {
        menuWindow = platform::createWindow(kMenuClass, shell::moduleHandle(), platform::WindowKind::kChild,
                                            platform::nativeWindow(window), (int)left, (int)top, (int)width,
                                            (int)height);
        if (menuWindow) {
            platform::setUserData(menuWindow, this);
            platform::showWindow(menuWindow);
        }
    }
    return true;
}

void CFrame::closeMenu()
{
    if (menuWindow) {
        platform::setUserData(menuWindow, nullptr);
        platform::destroyWindow(menuWindow);
        menuWindow = nullptr;
    }
    openedMenu = nullptr;
    menuRect = CRect();
    menuHighlight = -1;
}

long CFrame::menuEntryAt(const CPoint& where) const
{
    if (!openedMenu || !menuRect.pointInside(where) || menuRowHeight <= 0)
        return -1;
    const long y = where.v - menuRect.top - 1;
    const long index = y >= 0 ? y / menuRowHeight : -1;
    return index < openedMenu->getNbEntries() ? index : -1;
}

void CFrame::menuPress(const CPoint& where)
{
    COptionMenu* menu = openedMenu;
    const long index = menuEntryAt(where);
    closeMenu();
    if (menu && index >= 0) {
        CDrawContext context(this, &pixels);
        menu->takeSelection(&context, index);
    }
    idle();
}

void CFrame::menuHover(const CPoint& where)
{
    const long index = menuEntryAt(where);
    if (!openedMenu || index == menuHighlight)
        return;
    menuHighlight = index;
    drawMenu();
    if (menuWindow)
        platform::present(menuWindow, menuPixels, platform::IntRect(0, 0, menuPixels.width(), menuPixels.height()),
                          0, 0);
}

void CFrame::paintMenu(const platform::IntRect& area)
{
    if (menuWindow)
        platform::present(menuWindow, menuPixels, area, area.left, area.top);
}

void CFrame::drawMenu()
{
    CDrawContext context(this, &menuPixels);
    const CRect whole(0, 0, menuPixels.width(), menuPixels.height());
    const CColor back = openedMenu->getBackColor(), text = openedMenu->getFontColor();
    context.setFont(openedMenu->getFont());
    context.setFillColor(back);
    context.fillRect(whole);
    context.setFrameColor(text);
    context.drawRect(whole);
    const long current = openedMenu->getCurrent();
    for (long i = 0; i < openedMenu->getNbEntries(); ++i) {
        const CRect row(1, 1 + i * menuRowHeight, whole.right - 1, 1 + (i + 1) * menuRowHeight);
        if (row.top >= whole.bottom - 1)
            break;
        const bool lit = i == menuHighlight;
        if (lit) {
            context.setFillColor(text);
            context.fillRect(row);
        }
        const CColor ink = lit ? back : text;
        if (i == current) {
            const long middle = (row.top + row.bottom) / 2;
            context.setFillColor(ink);
            context.fillRect(CRect(3, middle - 2, 7, middle + 2));
        }
        context.setFontColor(ink);
        context.drawString(openedMenu->getEntry(i), CRect(kMenuTextLeft, row.top, row.right, row.bottom), false,
                           kLeftText);
    }
}
