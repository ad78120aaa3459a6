// A drag for the kit's drag loops: each button query moves the pointer on by
// one point of the path (after telling the observer, if any, what the editor
// shows at that moment), the button held until the last point.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "shell/kit/DrawContext.h"
#include "shell/kit/KitTypes.h"

class DragPath : public CPointerSource {
public:
    DragPath(const CPoint& start, std::vector<CPoint> points, long held = kLButton)
        : current(start), points(std::move(points)), held(held)
    {
    }
    void location(CPoint& where) override { where = current; }
    long buttons() override
    {
        if (observer)
            observer();
        if (next < points.size())
            current = points[next++];
        return next < points.size() ? held : 0;
    }
    std::function<void()> observer;

private:
    CPoint current;
    std::vector<CPoint> points;
    size_t next = 0;
    long held;
};
