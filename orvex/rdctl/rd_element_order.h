// Ordering helpers of the RD element passes: elements grouped into rows by
// their box bottoms, and the partner of an element for the second head
// taken out of a band of groups. Boxes are the elements' bounding boxes
// with values within 1e-6 of 0 taken as 0; y grows from top to bottom.
#pragma once

#include <vector>

class CKElement;

// Takes every element out of `elements` into rows: the first remaining
// element seeds a row and every remaining one whose box bottom differs from
// the seed's by less than a fifth of the seed's height joins it, ordered by
// box left; rows are ordered by the top of their first element. The rows'
// elements are appended to `out`, row after row.
void groupIntoRows(std::vector<CKElement*>& elements, std::vector<CKElement*>& out);

// Looks for e in the groups of a band (each walked forward, or backward
// when asked): after e, the first element whose box left lies x from e's
// within `tolerance` is removed and answered. When e was found in a group
// but no such element followed it, the first element of that group (walked
// in the same direction) at least x from e is removed and answered, and the
// search ends. e itself is removed from its group. Null when none matched.
CKElement* takeNextInBand(std::vector<std::vector<CKElement*>>& band, CKElement* e, double x, bool backward,
                          double tolerance);
