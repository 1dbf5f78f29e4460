// The program's cursor resources.
#include "orvex/res/cursor_resources.h"

// Answers lookups from cursor id to hot spot, figure and mark out of one constant table. The table
// is built on the first call and then shared, so the pointer findCursorResource returns stays
// valid until the program's statics are destroyed.
const std::vector<CursorResource>& cursorResources()
{
    using F = CursorFigure;
    // Keep the rows in ascending id order, as the header promises. Gaps such as 141 are ids
    // without a cursor.
    static const std::vector<CursorResource> table = {
        {138, 12, 12, F::Magnifier, '-'}, {139, 15, 15, F::Cross, 0},      {140, 15, 15, F::Hourglass, 0},
        {142, 12, 12, F::Magnifier, '+'}, {186, 15, 15, F::Rotate, 'c'},   {187, 15, 15, F::Rotate, 0},
        {188, 15, 15, F::ArrowsNWSE, 0},  {189, 15, 15, F::ArrowsNESW, 0}, {190, 15, 15, F::ArrowsWE, 0},
        {191, 15, 15, F::ArrowsNS, 0},    {192, 15, 15, F::ArrowsNS, 's'}, {193, 15, 15, F::ArrowsWE, 's'},
        {204, 2, 29, F::Pen, 'L'},        {205, 2, 2, F::Node, 0},         {206, 2, 2, F::Node, 'm'},
        {217, 2, 29, F::Pen, 'E'},        {218, 2, 29, F::Pen, 'R'},       {219, 2, 29, F::Pen, 'C'},
        {220, 2, 2, F::Node, '+'},        {221, 2, 2, F::Node, '-'},       {222, 2, 29, F::Pen, 'A'},
        {228, 2, 2, F::Node, 'x'},        {229, 2, 2, F::Node, 'j'},       {231, 2, 29, F::Pen, 'S'},
        {238, 15, 15, F::Hand, 0},        {257, 15, 15, F::Bridge, 0},     {284, 2, 29, F::Pen, 'P'},
    };
    return table;
}

const CursorResource* findCursorResource(int id)
{
    // A plain scan from the front, so the first row wins if an id were entered twice.
    for (const CursorResource& c : cursorResources())
        if (c.id == id)
            return &c;
    return nullptr;
}
