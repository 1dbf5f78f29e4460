// IKColorPalette: what a document's palette implements so that readers can
// turn colours into palette (layer) indexes.
#pragma once

#include "platform/types.h"

class IKColorPalette {
public:
    // The index of the colour in the palette; -1 when it is absent.
    virtual int findColor(COLORREF rgb) = 0;
    // The index of the colour, appending a new entry when it is absent; the
    // result is always a valid index.
    virtual int findOrAddColor(COLORREF rgb) = 0;
    // The colour of an entry; white (0xFFFFFF) for a negative index.
    virtual COLORREF getColor(int index) = 0;
    virtual ~IKColorPalette() = default;
};
