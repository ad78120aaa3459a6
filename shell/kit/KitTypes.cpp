/*
 * Defines the kit's shared colours and the rectangle operations that change a rectangle in place
 * and return it.
 */
#include "KitTypes.h"

const CColor kBlackCColor = {0, 0, 0, 255};
const CColor kWhiteCColor = {255, 255, 255, 255};
const CColor kGreyCColor = {127, 127, 127, 255};
const CColor kRedCColor = {255, 0, 0, 255};

CRect& CRect::bound(const CRect& other)
{
    left = left > other.left ? left : other.left;
    top = top > other.top ? top : other.top;
    right = right < other.right ? right : other.right;
    bottom = bottom < other.bottom ? bottom : other.bottom;
    // Rectangles that do not meet would come out inverted: 0 to 10 bound by 20 to 30 gives left 20
    // and right 10, so right becomes 20 and the width 0.
    if (right < left)
        right = left;
    if (bottom < top)
        bottom = top;
    return *this;
}

CRect& CRect::unite(const CRect& other)
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return *this = other;
    left = left < other.left ? left : other.left;
    top = top < other.top ? top : other.top;
    right = right > other.right ? right : other.right;
    bottom = bottom > other.bottom ? bottom : other.bottom;
    return *this;
}
