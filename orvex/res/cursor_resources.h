// The program's cursor resources: 32 x 32 pictures of our own, each
// described by its hot spot, a base figure and an optional mark letter, so
// that the window layer can draw it and tests can read the table.
#pragma once

#include <vector>

#include "platform/types.h"

enum class CursorFigure {
    Cross,        // a thin cross, hot spot at its centre
    Magnifier,    // a lens; the mark says "+" or "-"
    Hourglass,    // waiting for a placement's first timer
    ArrowsWE,     // scale handles and their skew forms
    ArrowsNS,
    ArrowsNWSE,
    ArrowsNESW,
    Rotate,       // a circular arrow
    Hand,         // panning
    Pen,          // the drawing tools; the mark names the shape
    Node,         // the node tools; the mark names the sub-tool
    Bridge,
};

struct CursorResource {
    int id;
    int hotX, hotY;
    CursorFigure figure;
    char mark;  // 0: none
};

// All cursors in id order.
const std::vector<CursorResource>& cursorResources();
// Null for an id the program has no cursor for.
const CursorResource* findCursorResource(int id);
