// The standard DXF colour numbers (the 256-entry colour index table).
#pragma once

#include "platform/types.h"

// The RGB value of a colour number: 1 to 255 from the standard table (1 red,
// 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta, 7 white, 8 and 9 greys, 10 to
// 249 twenty-four hues in ten shades each, 250 to 255 greys); 0, 256 and every
// other number give white.
COLORREF aciToRgb(int colorNumber);
