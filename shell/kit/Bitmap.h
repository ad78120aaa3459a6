// Bitmaps of the editor kit: pictures from the library's numbered resources,
// shared by reference count between the views that show them. The lowest
// floor of the kit: it knows only what it draws onto.
#pragma once

#include "KitTypes.h"
#include "platform/Surface.h"

// What a bitmap is drawn onto; the draw context (DrawContext.h) is one.
class CBitmapTarget {
public:
    // Copies part of a surface (from sourceOffset on, the size of dest) into
    // dest, leaving out the pixels of the transparent colour when one is given.
    virtual void copySurface(const platform::Surface& source, const CRect& dest, const CPoint& sourceOffset,
                             const CColor* transparent = nullptr) = 0;

protected:
    ~CBitmapTarget() {}
};

// Starts with one reference, held by whoever created the object; forget()
// drops one and deletes the object when none is left.
class CReferenceCounter {
public:
    CReferenceCounter() : references(1) {}
    virtual ~CReferenceCounter() {}
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    void remember() { ++references; }
    void forget()
    {
        if (--references <= 0)
            delete this;
    }
    long getNbReference() const { return references; }

private:
    long references;
};

class CBitmap : public CReferenceCounter {
public:
    // Loads the bitmap of that number from the library's resources; a number
    // that names no bitmap gives an empty one (0 × 0) that draws nothing.
    explicit CBitmap(long resourceID);
    // A blank picture of the given size, to be painted through its surface.
    CBitmap(long width, long height);

    long getResourceID() const { return resourceID; }
    long getWidth() const;
    long getHeight() const;

    // Copies the picture, from offset on, into the rectangle dest of the context.
    void draw(CBitmapTarget* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    // The same, leaving out the pixels of the transparent colour.
    void drawTransparent(CBitmapTarget* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    void setTransparentColor(const CColor& color) { transparentColor = color; }

    platform::Surface& getSurface() { return pixels; }
    const platform::Surface& getSurface() const { return pixels; }

private:
    long resourceID;
    platform::Surface pixels;
    CColor transparentColor;
};
