/*
 * Joins an editor's views to a platform window and to the host's editor object. Views paint into
 * the pixels surface, not straight into the window: redrawDirty gathers the dirty parts,
 * redrawRect draws each one and adds it to damage, and present copies damage to the window and
 * clears it. Window messages come in through frameProcedure. A mouse press is handled within one
 * mouseDown call that lasts until the views return, and doIdleStuff serves the drag loops inside
 * it. Without a window the frame still draws into pixels.
 */
#include "Frame.h"

#include <chrono>
#include <thread>

#include "DrawContext.h"
#include "KitWindows.h"
#include "shell/Module.h"

namespace {

const char kFrameClass[] = "VandrelKitFrame";
bool frameClassRegistered = false;

// Room for separate dirty parts per idle; more are merged into the last.
constexpr int kMaxDirtyParts = 32;
// Pause per step of a drag loop, so tracking the mouse does not spin the processor.
constexpr int kDragPauseMilliseconds = 5;

// Both window messages and the polled input state come through here, so controls see one set of
// bits: left button with control gives kLButton | kControl.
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

platform::IntRect intRectOf(const CRect& r)
{
    return platform::IntRect((int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
}

platform::MessageResult PLATFORM_CALLBACK frameProcedure(platform::WindowHandle window, unsigned int message,
                                                         platform::WParam wParam, platform::LParam lParam)
{
    CFrame* frame = static_cast<CFrame*>(platform::userData(window));
    // Null while createWindow is still running and again once the destructor has cleared it; such
    // messages go to the default procedure.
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
            frame->mouseDown(kitwindows::pointOf(lParam), buttonsOf((unsigned int)wParam | alt));
            return 0;
        }
        case platform::kKeyDown:
            if (frame->keyDown((unsigned int)wParam))
                return 0;
            break;
        default:
            break;
        }
    }
    return platform::defaultProcedure(window, message, wParam, lParam);
}

} // namespace

CFrame::CFrame(const CRect& size, void* systemWindow, CFrameOwner* editor)
    : CViewContainer(size, nullptr), editor(editor), systemWindow(systemWindow), window(nullptr),
      surfaceReady(false), tracking(false), pointerSource(nullptr), focusView(nullptr)
{
    frame = this;
    surfaceReady = pixels.create((int)size.width(), (int)size.height());
    if (systemWindow && surfaceReady && kitwindows::classReady(kFrameClass, frameProcedure, frameClassRegistered)) {
        window = platform::createWindow(kFrameClass, shell::moduleHandle(), platform::WindowKind::kChild,
                                        systemWindow, (int)size.left, (int)size.top, (int)size.width(),
                                        (int)size.height(), platform::editorScale(systemWindow));
        if (window) {
            // Before showWindow, so that the first paint message finds the frame.
            platform::setUserData(window, this);
            platform::showWindow(window);
        }
    }
    setDirty();
}

CFrame::~CFrame()
{
    // Done while the window and the views still exist, since the focused view is told through
    // looseFocus and the keyboard is given back.
    setFocusView(nullptr);
    if (window) {
        // Cleared first, so that messages sent during destruction no longer reach this frame.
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
        // From the 33rd part on, the last slot grows to enclose the newcomers. It may then cover
        // clean ground too, which costs drawing time but loses no part.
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
    // With an editor, its idle runs the round; alone, the frame pumps events itself, and a press
    // delivered by that pump reenters mouseDown, where tracking turns it away.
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
    // Cleared without a window as well, so damage does not pile up in a frame that has none.
    damage = CRect();
}

void CFrame::paint(const platform::IntRect& area)
{
    if (!surfaceReady)
        return;
    if (isDirty())
        redrawDirty();
    // Damage may lie outside the area the system asked for, so it goes out first and the area
    // follows from the same surface.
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

long CFrame::getKnobMode() const
{
    return editor ? (long)editor->getKnobMode() : (long)kCircularMode;
}

long CFrame::getScale() const
{
    return window ? platform::windowScale(window) : 1;
}

CScreenPlace CFrame::getScreenPlace() const
{
    CScreenPlace place{CRect(0, 0, size.width(), size.height()), CPoint(0, 0), 1};
    platform::IntRect screen;
    int x = 0, y = 0;
    if (window && platform::screenArea(window, screen) && platform::clientToScreen(window, x, y)) {
        place.screen = CRect(screen.left, screen.top, screen.right, screen.bottom);
        place.origin = CPoint(x, y);
        place.scale = getScale();
    }
    return place;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* before = focusView;
    // Changed before the old view hears of it: if looseFocus leads back to setFocusView(nullptr)
    // while the focus is being dropped, the nested call finds nothing to do and returns.
    focusView = view;
    if (window) {
        if (view)
            platform::captureKeyboard(window);
        else
            platform::releaseKeyboard();
    }
    if (before)
        before->looseFocus();
}

bool CFrame::keyDown(unsigned int key)
{
    return focusView && focusView->onKeyDown(key);
}

void CFrame::location(CPoint& where)
{
    if (pointerSource) {
        pointerSource->location(where);
        return;
    }
    int x = 0, y = 0;
    if (window && platform::cursorPosition(window, x, y))
        where = CPoint(x, y);
}

long CFrame::buttons()
{
    if (pointerSource)
        return pointerSource->buttons();
    return window ? buttonsOf(platform::asyncInputState(window)) : 0;
}

void CFrame::mouseDown(const CPoint& where, long buttons)
{
    if (tracking)
        return;
    // A press while a view has the focus only takes the focus away; it is used up here and not
    // passed on to the views.
    if (focusView) {
        setFocusView(nullptr);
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
    // Comes after the views are done, so their last change shows at once instead of waiting for
    // the next idle.
    idle();
}
