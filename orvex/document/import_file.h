// The import of foreign drawings: a BMP file through the program's own
// reader, every other format through the import library, which is opened by
// file name for the one call and closed before it returns. The imported
// tree's colours are layers of the document's cut-layer palette; the
// settings' cut-layer table then gives those layers its parameters, and the
// drawing is mirrored left to right when the settings ask for it.
#pragma once

#include "platform/cstring.h"

class CKObList;
class CKRootCompound;
class CKSetting;
class IKColorPalette;

// The whole import: a new root owned by the caller, or null (after the
// reader's message, or silently when the library or its reader is missing).
// `layers` is the palette's list of CKIndexColor entries; the settings may
// be null (no table, no mirror, the library's own DXF and plotter settings).
CKRootCompound* importDrawing(const CString& path, IKColorPalette* palette, CKObList* layers, CKSetting* setting);

// What the operator is told when an import gives nothing to place:
// `drawing` is what importDrawing answered for the file. A file that could
// not be read (null; its reader may have said why), one that is not there,
// and one read whole that holds no drawing (nothing with a size) are told
// apart. Empty when the drawing holds something to place.
CString nothingImportedText(const CString& path, CKRootCompound* drawing);

// Each palette layer takes every parameter but its name from the first
// entry of the table with its colour.
void applyCutLayerTable(CKObList* layers, CKObList* table);

// Moves an opened foreign drawing onto the work area by the current device's
// start position type (0 with no device; 1 right-top, 2 left-bottom, 3
// right-bottom, 4 the laser's start point, anything else left-top), pushing
// the move down into the tree. Nothing for a root without a valid box.
void placeOpenedDrawing(CKRootCompound* root, CKSetting* setting);
