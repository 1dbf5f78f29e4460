// Drawing an element's outline through a device context with the cut-layer
// palette's pens: the one routine the main view and the dialogs' previews
// share for the segments of a path.
#pragma once

class CDC;
class CKColorPalette;
class CKElement;
class CKPath;
class CKTransformer;
class CPen;

namespace outline_paint {

// Moves to the path's start and draws each segment by its own drawing
// operation (lines, arcs, Bezier curves, spline segments), mapped through t
// (may be null) to pixels; segments of the dotted style switch to the
// dotted pen (when one is given) and back. The solid pen must be selected.
void drawSegments(CKPath* path, CDC* dc, CKTransformer* t, CPen* solid, CPen* dotted);

// Every path below the element, open and closed alike, each with its
// layer's pen (nothing for a layer without one).
void drawOutline(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t);

} // namespace outline_paint
