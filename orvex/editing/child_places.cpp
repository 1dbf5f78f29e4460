/*
 * Removes elements from a compound's child list and reinserts them at their former positions,
 * without deleting them or touching their parent links. Removal records each index as it was in
 * the full list, and reinsertion counts in that same full numbering, so the two fit together only
 * if the remaining children have not changed in between. The compound's box is marked stale when
 * children are removed or reinserted.
 */
#include "orvex/editing/child_places.h"

#include <algorithm>

#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

void takeChildrenOut(CKCompound* compound, const std::unordered_set<const CKElement*>& targets,
                     std::unordered_map<const CKElement*, int>& removed)
{
    if (compound == nullptr || targets.empty())
        return;
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    int index = 0;
    bool changed = false;
    // The index advances for removed children as well, so it numbers the original list: taking B
    // and D out of A B C D records 1 and 3, not 1 and 2.
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr; ++index) {
        const POSITION current = pos;
        // GetNext moves pos on before the removal below, so the walk continues from a node that is
        // still in the list.
        const CObject* child = children->GetNext(pos);
        const auto* element = dynamic_cast<const CKElement*>(child);
        // An element already in `removed` is passed over, so a child listed twice loses only its
        // first place and its recorded index is not overwritten.
        if (element != nullptr && targets.count(element) != 0 && removed.count(element) == 0) {
            removed.emplace(element, index);
            children->RemoveAt(current);
            changed = true;
        }
    }
    if (changed)
        compound->invalidateBBox();
}

std::vector<CKChildPlace> takeChildrenOut(CKCompound* compound, const std::unordered_set<const CKElement*>& targets)
{
    std::unordered_map<const CKElement*, int> removed;
    takeChildrenOut(compound, targets, removed);
    std::vector<CKChildPlace> places;
    places.reserve(removed.size());
    for (const auto& [element, index] : removed)
        places.emplace_back(index, const_cast<CKElement*>(element));
    // The map has no useful order, so child order is restored by sorting on the index.
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return places;
}

int takeChildOut(CKCompound* compound, CKElement* element)
{
    CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr || element == nullptr)
        return -1;
    // The index starts at the last child and falls with each step back; in a list of five, a match
    // at the tail answers 4. If an element occurs more than once, the last occurrence is the one
    // taken.
    int index = static_cast<int>(children->GetCount()) - 1;
    for (POSITION pos = children->GetTailPosition(); pos != nullptr; --index) {
        const POSITION current = pos;
        if (children->GetPrev(pos) == element) {
            children->RemoveAt(current);
            compound->invalidateBBox();
            return index;
        }
    }
    return -1;
}

void putChildrenBack(CKCompound* compound, std::vector<CKChildPlace>& entries)
{
    if (compound == nullptr || entries.empty())
        return;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CKObList* children = compound->getChildElementList();
    // Without a child list there are no positions to count, so the elements are simply added in
    // index order.
    if (children == nullptr) {
        for (auto& entry : entries)
            compound->addChildElement(entry.second);
        return;
    }
    size_t next = 0;
    int index = 0;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr && next < entries.size();) {
        // The index counts places in the finished list, inserted elements included. With A C left
        // and entries B at 1 and D at 3, A passes at 0, B goes before C at 1, C passes at 2 and D
        // is left for the tail. The <= also places entries sharing an index one after the other.
        if (entries[next].first <= index) {
            children->InsertBefore(pos, entries[next].second);
            ++next;
        } else {
            children->GetNext(pos);
        }
        ++index;
    }
    // Entries whose index lies at or beyond the end of the walked list are appended in order.
    for (; next < entries.size(); ++next)
        children->AddTail(entries[next].second);
    compound->invalidateBBox();
}
