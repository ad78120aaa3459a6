// The pop-up list of an option menu. It lies in a window of its own above
// everything (an override-redirect window on X11, a pop-up window on Win32)
// that may reach past the editor and is kept inside the screen; entries run
// down in rows and on in columns where the screen is not tall enough for one.
// While it is open it holds the mouse, so a press outside it closes it. In a
// frame without a window it is a surface alone, placed inside the frame.
#pragma once

#include "KitTypes.h"
#include "View.h"
#include "platform/Surface.h"
#include "platform/Window.h"

class CPopupList {
public:
    // The menu the list shows and tells.
    class Owner {
    public:
        virtual long popupEntryCount() const = 0;
        virtual const char* popupEntry(long index) const = 0;
        // The user chose an entry or closed the list without a choice; the
        // list may be deleted inside, and is not touched after.
        virtual void popupChose(long index) = 0;
        virtual void popupDismissed() = 0;

    protected:
        ~Owner() {}
    };
    struct Style {
        CFont font;
        CColor back;
        CColor text;
    };

    // The entry `current` is marked as the one chosen.
    CPopupList(Owner& owner, const Style& style, long current);
    ~CPopupList();
    CPopupList(const CPopupList&) = delete;
    CPopupList& operator=(const CPopupList&) = delete;

    // Shows the list below the frame's rectangle `at` (frame coordinates), or
    // above it where there is no room below, at least as wide. False when it
    // cannot be shown.
    bool open(CFrameServices& frame, const CRect& at);

    // What the user does, in the list's own pixels (0, 0 its top-left corner).
    void hover(const CPoint& where);
    // Any press closes the list; a left one on an entry chooses it.
    void press(const CPoint& where, bool left);
    // Up and down step through the entries, left and right through the
    // columns, return chooses the lit entry and escape closes the list.
    bool key(unsigned int key);

    // Where the list lies: screen pixels with a window, else frame coordinates.
    const CRect& getRect() const { return rect; }
    const platform::Surface& getSurface() const { return pixels; }
    platform::WindowHandle getWindow() const { return window; }
    long getColumns() const { return columns; }
    long getRows() const { return rows; }
    long getHighlight() const { return highlight; }
    // An entry's cell in the list's own pixels, and the entry at a point (-1: none).
    CRect entryRect(long index) const;
    long entryAt(const CPoint& where) const;

    // The window's paint request.
    void paint(const platform::IntRect& area);

private:
    void layOut(const CScreenPlace& place, const CRect& at);
    void draw();
    void show();
    void light(long index);

    Owner& owner;
    Style style;
    long current;
    long count;
    long rowHeight;
    long columnWidth;
    long rows;
    long columns;
    long highlight;
    CRect rect;
    long scale;
    platform::Surface pixels;
    platform::WindowHandle window;
};
