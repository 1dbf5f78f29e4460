// The partitions of a drawing that the feeding machines' job compilers cut
// piece by piece: the cells of a fixed grid over the work area, horizontal
// strips no taller than the work area whose borders never cut through a
// path, and the order of the elements inside a strip (rows left to right,
// or a serpentine that turns from row to row).
//
// Coordinates are drawing millimetres; "top" is the smallest y of a box and
// strips are taken from the drawing's largest y towards its smallest. Every
// box is snapped by zeroTinyRectValues before it is compared; containment
// and intersection are inclusive.
#pragma once

#include "orvex/settings/default_work_area.h"
#include "shapecore/model/point.h"

#include <vector>

class CKCompound;
class CKElement;
class CKObList;
class CObList;

// The grid of cells laid over the work area.
struct CKCellGrid {
    CKRect workArea = noDeviceWorkArea();
    int cellWidth = 1200;  // "DRectWidth", mm
    int cellHeight = 600;  // "DRectHeight", mm
    int direction = 0;     // "DDirection": 0 anchors at the work area's top, else at its bottom
};

class CKStripPartition {
public:
    // Rectangle values within 1e-6 of 0 become exactly 0.
    static void zeroTinyRectValues(CKRect& r);
    // The element's own box (own transformer applied), snapped.
    static CKRect boxOf(CKElement* e);
    // (0, 0, 0, 0) united with every element's box: it always holds the
    // origin.
    static CKRect unionBoundingBox(CObList* elements);

    // Sorted insertions: before the first entry that passes the test, else
    // at the tail.
    // Ascending left; ties keep arrival order.
    static void insertByLeft(CObList& list, CKElement* e);
    // Descending right.
    static void insertByRightDescending(CObList& list, CKElement* e);
    // Rows (their first element stands for them): descending bottom ...
    static void insertRowByBottomDescending(std::vector<std::vector<CKElement*>>& rows,
                                            std::vector<CKElement*> row);
    // ... or ascending top.
    static void insertRowByTopAscending(std::vector<std::vector<CKElement*>>& rows, std::vector<CKElement*> row);

    // The grid's cells in output order (the reverse of the visiting order:
    // column by column, rows top down for direction 0, bottom up
    // otherwise), each widened by 0.01 mm on every side; `columns` and
    // `rows` receive the cell's indexes.
    static std::vector<CKRect> gridCells(const CKCellGrid& grid, std::vector<int>* columns = nullptr,
                                         std::vector<int>* rows = nullptr);
    // Moves every element of `source` whose box lies wholly inside a cell
    // into a new compound for that cell (the first cell in visiting order
    // that holds it); the compounds of non-empty cells are added at the head
    // of `out`, so `out` runs in the reverse of the visiting order. With
    // `toOrigin` each cell's compound moves its content to the grid's
    // origin. The elements stay the caller's: detachCells takes them out of
    // the cells again. `source` keeps the elements that fit no cell. The
    // cells' indexes go to `cellIndexes` (column, row) when given.
    static void divideIntoCells(const CKCellGrid& grid, CObList& source, bool toOrigin, CObList& out,
                                std::vector<std::pair<int, int>>* cellIndexes = nullptr);
    // Takes the borrowed elements out of the cell compounds and deletes the
    // compounds; the list is emptied.
    static void detachCells(CObList& cells);

    // The strips of the elements, in cutting order, for a work area of the
    // given height lying at x from workArea.left to workArea.right: new
    // compounds of duplicates appended to `strips`, and the feed after each
    // strip appended to `feeds`. The drawing is not changed.
    // The pool's elements that no strip took go to `leftOut` when given
    // (the caller deletes them), else they are deleted.
    static void divideIntoStrips(CObList* elements, const CKRect& workArea, CObList& strips,
                                 std::vector<double>& feeds, CObList* leftOut = nullptr);
    // Moves every child of the compound that is not inside the window into
    // the remainder (a compound without transformer in the frame of the
    // compound's parent): children moved keep their whole transformation,
    // nested compounds are split into sub-remainders; children inside stay
    // as they are.
    static void splitCompoundByWindow(CKCompound* compound, const CKRect& window, CKCompound* remainder);
    // Re-inserts the strip's children row by row (bottoms within a fifth of
    // the row opener's height), rows by descending bottom, each row by
    // ascending left.
    static void orderStripRows(CKCompound* strip);
    // Reorders the list into rows (bottoms within a quarter of the opener's
    // height) that run alternately left to right and right to left, the
    // first one left to right when half of the list's union box width is
    // greater than headX. Rows go by descending bottom when the flag is set,
    // else by ascending top.
    static void orderSerpentine(bool bottomFirst, CObList& list, double headX);
    // The elements that no window of the strips can ever take: taller than
    // the work area or reaching past its left or right edge (compounds are
    // counted child by child, as the strips split them).
    static int countUnfitForStrips(CObList* elements, const CKRect& workArea);
};
