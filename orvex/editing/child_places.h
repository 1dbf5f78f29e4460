// Taking children out of a compound and putting them back at the places they
// had. The child order of a compound is the cutting order of its elements,
// so operations that take elements out and bring them back on undo restore
// it exactly. A drawing may hold hundreds of thousands of children: each
// call walks the child list once, whatever the number of elements.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CKCompound;
class CKElement;

// One element with its index among its compound's children.
using CKChildPlace = std::pair<int, CKElement*>;

// Takes the children found in `targets` out of the compound's child list in
// one pass; `removed` receives, for each element taken out, its index among
// the children before the removal. The elements are not deleted and keep
// their parent links; the compound's box is marked stale.
void takeChildrenOut(CKCompound* compound, const std::unordered_set<const CKElement*>& targets,
                     std::unordered_map<const CKElement*, int>& removed);

// The same, answering the places in child order.
std::vector<CKChildPlace> takeChildrenOut(CKCompound* compound,
                                          const std::unordered_set<const CKElement*>& targets);

// Takes one child out, searching from the end of the list (where the
// operations append); answers its former index, -1 when it is no child.
int takeChildOut(CKCompound* compound, CKElement* element);

// Puts elements back at the indexes they had, each index counted in the
// child list with all of them present (as takeChildrenOut recorded them).
// The entries are sorted by index in place. Parents are not changed.
void putChildrenBack(CKCompound* compound, std::vector<CKChildPlace>& entries);
