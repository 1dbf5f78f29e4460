// Containment grouping of one level of the tree: which children lie inside
// another child, and the groups they form. The compound's output order and
// the program's cutting orders cut whatever lies inside an element before
// the element itself; both group a level this way.
//
//   CKContainerSearch  finds, for a box, the first box in list order that
//                      contains it, among boxes that leave one by one;
//   CKContainment      groups a level's children by their first container.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "shapecore/model/point.h"

class CKElement;

// Among candidate boxes given with their list indexes, the candidate of the
// smallest list index that contains a given box, as the keys (left, top,
// -right, -bottom) say: a box contains another when its key is at most the
// other's in every coordinate (equal boxes contain each other; a box with a
// coordinate that is not a number contains nothing and lies in nothing).
// Candidates leave one by one (remove).
//
// Three methods give the same answers: a scan of the candidates in list
// order (the definition; quadratic over a level), a k-d tree over the keys
// whose nodes know the smallest live list index below them, and a grid of
// cells over the boxes (a container holds the query box's left-top corner,
// so only the candidates over that corner's cell and the few boxes too wide
// for the cells are asked). The cells fall back to the tree when too many
// boxes are too wide for them.
class CKContainerSearch {
public:
    static constexpr size_t NONE = std::numeric_limits<size_t>::max();
    enum class Method { Scan, Tree, Cells };

    // candidates: (list index, box), by rising list index.
    CKContainerSearch(const std::vector<std::pair<size_t, CKRect>>& candidates, Method method);
    ~CKContainerSearch();
    CKContainerSearch(const CKContainerSearch&) = delete;
    CKContainerSearch& operator=(const CKContainerSearch&) = delete;

    // The smallest list index of a candidate still in the search, other
    // than `self`, whose box contains box; NONE for none.
    size_t firstContainer(const CKRect& box, size_t self);
    // The candidate of that list index leaves the search (none: nothing).
    void remove(size_t listIndex);
    // The method that answers (the cells may have handed over to the tree).
    Method method() const;

    class Engine;

private:
    std::unique_ptr<Engine> m_pEngine;
};

// The containment grouping of one level's children, given in list order:
// each child that another child of the level contains goes, in list order,
// into the group of its first container among the children still in the
// level, and takes along what was grouped under it before. A path or a mark
// contains what its box contains, a compound nothing; any other kind is
// asked (`contains`), after the boxed containers of a smaller list index.
// The groups keep the order in which their members came: a member's own
// group just before the member.
class CKContainment {
public:
    static constexpr size_t NONE = CKContainerSearch::NONE;

    enum class Kind : unsigned char { Box, Never, Ask };
    struct Entry {
        CKElement* element;
        CKRect box;  // the element's getBBox()
        Kind kind;
    };
    static Kind kindOf(CKElement* e);
    static Entry entryOf(CKElement* e);

    // Small levels are scanned; larger ones searched by cells. `method`
    // forces a method (to check one against another).
    explicit CKContainment(const std::vector<Entry>& entries);
    CKContainment(const std::vector<Entry>& entries, CKContainerSearch::Method method);

    // Whether entry i left the level for a group.
    bool isGrouped(size_t i) const { return m_Grouped[i] != 0; }
    // The first member of entry i's group and the member after a member, in
    // the group's order; NONE at the end or without a group.
    size_t firstMember(size_t i) const { return m_Head[i]; }
    size_t nextMember(size_t member) const { return m_Next[member]; }
    // Whether any entry was grouped.
    bool any() const { return m_bAny; }

private:
    void run(const std::vector<Entry>& entries, CKContainerSearch::Method method);

    std::vector<size_t> m_Head, m_Tail, m_Next;
    std::vector<char> m_Grouped;
    bool m_bAny = false;
};
