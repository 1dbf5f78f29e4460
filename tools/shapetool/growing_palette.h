// A colour palette for the tool's imports: it starts empty and keeps every
// colour asked for, so the colours get the indexes 0, 1, ... in the order
// they first appear. Any other index reads white.
#pragma once

#include <vector>

#include "shapecore/model/palette.h"

class GrowingPalette : public IKColorPalette {
public:
    std::vector<COLORREF> colors;

    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        colors.push_back(rgb);
        return static_cast<int>(colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)]
                                                                           : 0xFFFFFF;
    }
};
