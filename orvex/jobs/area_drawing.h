// Drawing an engraving area into a 1-bit device context by the fill rules
// of engraving areas: white (1) pixels are engraved, black (0) ones not.
// The rasterisers render areas this way, and the view shows them so.
#pragma once

#include "shapecore/model/point.h"

class CDC;
class CKElement;
class CKEngraveSetting;
class CKTransformer;

// Draws area (an engraving area, or any compound, which counts as an area
// without a clip path) through t into dc. F = the setting's female
// engraving flag is set, or the area has no clip path. With a clip path,
// its paths (open and closed) are filled as one path: black when F, else
// white. Then the area's closed paths are filled as one path, white when F,
// else black, by the context's fill mode; then its open paths are drawn as
// lines with the context's current pen. Points go through the element's own
// transformers and then t, and become device integers (+0.5, truncated).
// A child of the area whose box misses the clip rectangle (device units,
// may be null) is left out. The caller selects the pen and keeps the rest
// of the context's state; the brush is left as the last one used.
void drawArea(CKElement* area, CKEngraveSetting* setting, CDC* dc, CKTransformer* t, const CKRect* clip);

// Draws the paths of a tree that pass the filter (closedOnes: the closed
// paths, else the open ones) as figures: MoveTo the start, then lines,
// arcs (as short lines) and Bezier curves (PolyBezierTo). Compounds pass
// their transformer on; at the top level a child whose box under the
// transformer misses the clip rectangle is left out.
void drawOutlines(CDC* dc, CKElement* element, CKTransformer* t, bool closedOnes, const CKRect* clip);
