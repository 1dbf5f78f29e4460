// The clean-up steps that finish an imported drawing.
#pragma once

class CKCompound;
class CKObList;

// Offers each mark to the drawing's paths in order (those of nested
// compounds where the compound stands): the first path
// that makes a tick across itself at the mark (CKPath::applyMark) gives a new
// path with the mark's colour index, appended to the drawing. The marks stay
// in the list.
void dxfApplyMarks(CKCompound* drawing, CKObList& marks);
