// The document's selection: the list of selected elements in the order they
// were picked, with a set for the membership test, and the selections by
// type, layer and rectangle; and the elements a tool watches while they stay
// in the tree.
#include "orvex/document/document.h"

#include <algorithm>

#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"

// --------------------------------------------------------- watched elements

void CKDoc::watchElement(CKElement* element)
{
    if (element != nullptr)
        m_Watched.push_back(element);
}

// Removes one entry only. watchElement does not look for duplicates, so an element watched twice
// needs two calls here before isWatched answers false.
void CKDoc::unwatchElement(const CKElement* element)
{
    const auto it = std::find(m_Watched.begin(), m_Watched.end(), element);
    if (it != m_Watched.end())
        m_Watched.erase(it);
}

bool CKDoc::isWatched(const CKElement* element) const
{
    // Compares addresses without reading the element itself.
    return element != nullptr && std::find(m_Watched.begin(), m_Watched.end(), element) != m_Watched.end();
}

// Climbs the parent links up to the root and requires at each level that the parent's child list
// holds the element, since a parent link alone does not prove that the element is still in the
// tree. The root itself counts as in the tree. The element is read here, so it must still be
// alive.
bool CKDoc::isInTree(const CKElement* element) const
{
    if (element == nullptr || m_pRootCompound == nullptr)
        return false;
    for (const CKElement* e = element; e != m_pRootCompound;) {
        auto* parent = dynamic_cast<const CKCompound*>(e->getParent());
        if (parent == nullptr || parent->getChildElementList() == nullptr ||
            parent->getChildElementList()->Find(const_cast<CKElement*>(e)) == nullptr)
            return false;
        e = parent;
    }
    return true;
}

void CKDoc::forgetDetachedWatches()
{
    // Called right after a step: an element the step took out is still
    // alive (its operation owns it), so its parents can be read.
    std::erase_if(m_Watched, [this](const CKElement* e) { return !isInTree(e); });
}

// ---------------------------------------------------------------- selection

void CKDoc::clearSelection()
{
    if (!m_SelectTransformer.isNull())
        m_SelectTransformer.reset();
    m_SelectList.RemoveAll();
    m_SelectSet.clear();
}

// The set decides: when its insert reports the element as already there, the list is left alone.
// So an element is listed once and keeps the place of its first pick. List and set must hold the
// same elements whenever a method here returns.
void CKDoc::addToSelection(CKElement* element)
{
    if (element == nullptr || !m_SelectSet.insert(element).second)
        return;
    m_SelectList.AddTail(element);
}

// Entries that are not a CKElement are skipped, and the given list is left unchanged.
void CKDoc::addListToSelection(CKObList* list)
{
    if (list == nullptr)
        return;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        if (auto* element = dynamic_cast<CKElement*>(list->GetNext(pos)))
            addToSelection(element);
    }
}

void CKDoc::removeFromSelection(CKElement* element)
{
    // The set answers first, so the linear search through the list runs only for an element that
    // is selected.
    if (element == nullptr || m_SelectSet.erase(element) == 0)
        return;
    if (POSITION pos = m_SelectList.Find(element))
        m_SelectList.RemoveAt(pos);
}

bool CKDoc::isSelected(CKElement* element) const
{
    return element != nullptr && m_SelectSet.count(element) != 0;
}

CKRect CKDoc::getSelectionBBox()
{
    // With an empty selection the box is returned as its default constructor leaves it.
    CKRect box;
    for (POSITION pos = m_SelectList.GetHeadPosition(); pos != nullptr;) {
        if (auto* element = dynamic_cast<CKElement*>(m_SelectList.GetNext(pos)))
            element->updateBBox(box, nullptr);
    }
    return box;
}

// An empty selection answers false, because allElementsOfType does not take an empty list as a
// match.
bool CKDoc::isSelectionAllOfType(int mask) const
{
    return m_pRootCompound != nullptr && allElementsOfType(&m_SelectList, mask);
}

bool CKDoc::selectionHasType(int mask) const
{
    return m_pRootCompound != nullptr && anyElementOfType(&m_SelectList, mask);
}

void CKDoc::selectAll(int mask)
{
    if (m_pRootCompound == nullptr)
        return;
    // Cleared only after the root check: without a root the selection stays as it was.
    clearSelection();
    CKObList found;
    m_pRootCompound->findAllChildElements(found, mask);
    addListToSelection(&found);
    found.RemoveAll();
}

// Looks at the direct children of the root only and replaces the selection. Each kind is compared
// with its own index: with cutIndex 2 and engraveIndex 0, a path of colour index 2 is taken and an
// engrave area of index 2 is not.
void CKDoc::selectByLayer(int cutIndex, int engraveIndex, int bitmapIndex)
{
    if (m_pRootCompound == nullptr)
        return;
    CKObList* children = m_pRootCompound->getChildElementList();
    if (children == nullptr)
        return;
    m_SelectList.RemoveAll();
    m_SelectSet.clear();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(children->GetNext(pos));
        if (element == nullptr)
            continue;
        const int index = element->getColorIndex();
        bool take = false;
        // The first matching kind decides, and an element of none of the three kinds is not taken.
        if (element->isElementType(TYPE_PATH))
            take = index == cutIndex;
        else if (element->isElementType(TYPE_ENGRAVE_AREA))
            take = index == engraveIndex;
        else if (element->isElementType(TYPE_BITMAP))
            take = index == bitmapIndex;
        if (take)
            addToSelection(element);
    }
}

// Without add the selection is emptied first, so the pick replaces it. With add, elements already
// selected drop out and the others join at the end of the list.
void CKDoc::selectByRect(CKCompound* compound, CKTransformer* t, const CKRect& rect, bool add, bool firstHit,
                         bool wholeBox, int mask)
{
    if (compound == nullptr)
        return;
    if (!add)
        clearSelection();
    CKObList found;
    compound->findChildElementsByRect(rect, found, t, firstHit, wholeBox, mask);
    if (found.IsEmpty() && firstHit && !compound->isEmpty()) {
        // A click inside a grid's area picks the grid even where none of its
        // outlines lies under the cursor.
        const CKPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        CKObList* children = compound->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            auto* element = dynamic_cast<CKElement*>(children->GetNext(pos));
            if (element == nullptr || !element->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID))
                continue;
            const CKRect box = element->getBBox();
            // The edges count as inside: a rectangle from 10 to 14 has its centre at 12 and still
            // hits a box ending at 12. The first such grid in child order is taken.
            if (centre.x >= box.left && centre.x <= box.right && centre.y >= box.top && centre.y <= box.bottom) {
                found.AddTail(element);
                break;
            }
        }
    }
    // Each found element toggles. Deselections are gathered and applied in
    // one pass, so that a large pick does not search the selection per
    // element.
    bool deselected = false;
    for (POSITION pos = found.GetHeadPosition(); pos != nullptr;) {
        auto* element = dynamic_cast<CKElement*>(found.GetNext(pos));
        if (element == nullptr)
            continue;
        // A deselected element leaves the set at once but stays in the list until the pass below.
        // With A, B, C selected and B, D found, the set becomes A, C, D and the list A, B, C, D;
        // the pass then removes B.
        if (m_SelectSet.erase(element) != 0) {
            deselected = true;
        } else {
            m_SelectSet.insert(element);
            m_SelectList.AddTail(element);
        }
    }
    found.RemoveAll();
    if (deselected) {
        for (POSITION pos = m_SelectList.GetHeadPosition(); pos != nullptr;) {
            // GetNext moves pos on, so the entry's own position is kept for the removal and pos
            // stays valid after it.
            const POSITION current = pos;
            auto* element = static_cast<CKElement*>(m_SelectList.GetNext(pos));
            if (m_SelectSet.count(element) == 0)
                m_SelectList.RemoveAt(current);
        }
    }
    // Runs last, so that neither newly found paths nor those selected before stay selected on a
    // layer that is not displayed.
    removeHiddenPathsFromSelection();
}

// Only paths are judged by their layer's display state; selected elements of other kinds stay.
void CKDoc::removeHiddenPathsFromSelection()
{
    for (POSITION pos = m_SelectList.GetHeadPosition(); pos != nullptr;) {
        const POSITION current = pos;
        auto* element = dynamic_cast<CKElement*>(m_SelectList.GetNext(pos));
        if (element != nullptr && element->isElementType(TYPE_PATH) &&
            !m_ColorPalette.isLayerDisplayed(element->getColorIndex())) {
            m_SelectList.RemoveAt(current);
            m_SelectSet.erase(element);
        }
    }
}

// ----------------------------------------------------------- list helpers

bool allElementsOfType(const CObList* list, int mask)
{
    // Without this test an empty list would pass the loop and answer true.
    if (list == nullptr || list->IsEmpty())
        return false;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const auto* element = dynamic_cast<const CKElement*>(list->GetNext(pos));
        // Entries that are not a CKElement are passed over and do not spoil the match.
        if (element != nullptr && !element->isElementType(mask))
            return false;
    }
    return true;
}

bool anyElementOfType(const CObList* list, int mask)
{
    if (list == nullptr)
        return false;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const auto* element = dynamic_cast<const CKElement*>(list->GetNext(pos));
        if (element != nullptr && element->isElementType(mask))
            return true;
    }
    return false;
}
