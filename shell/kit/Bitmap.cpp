/*
 * Gives a picture its pixels, from a numbered resource or as a blank surface, and leaves the
 * copying to the target it is drawn onto.
 */
#include "Bitmap.h"

#include "platform/Resources.h"
#include "shell/Module.h"

CBitmap::CBitmap(long resourceID) : resourceID(resourceID), transparentColor(kRedCColor)
{
    platform::loadBitmapResource(shell::moduleHandle(), (int)resourceID, pixels);
}

CBitmap::CBitmap(long width, long height) : resourceID(0), transparentColor(kRedCColor)
{
    pixels.create((int)width, (int)height);
}

long CBitmap::getWidth() const
{
    return pixels.width();
}

long CBitmap::getHeight() const
{
    return pixels.height();
}

void CBitmap::draw(CBitmapTarget* context, const CRect& dest, const CPoint& offset)
{
    if (context)
        context->copySurface(pixels, dest, offset);
}

void CBitmap::drawTransparent(CBitmapTarget* context, const CRect& dest, const CPoint& offset)
{
    // The colour's address is what tells copySurface to leave pixels out; draw passes none.
    if (context)
        context->copySurface(pixels, dest, offset, &transparentColor);
}
