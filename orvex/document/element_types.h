// The type flags of the element kinds: the bits of an element's type word
// (CKElement::isElementType) that name its kind, for every part of the
// program that tests them. The geometry library's own kinds come from
// CKElement; the program's kinds (subsystems of the document and the
// light-guide plate) are defined here once.
#pragma once

#include "shapecore/model/element.h"

namespace element_types {

inline constexpr int TYPE_PATH = CKElement::TYPE_PATH;                    // 0x01
inline constexpr int TYPE_BITMAP = 0x02;
inline constexpr int TYPE_COMPOUND = CKElement::TYPE_COMPOUND;            // 0x08
inline constexpr int TYPE_ROOT_COMPOUND = CKElement::TYPE_ROOT_COMPOUND;  // 0x10
inline constexpr int TYPE_ENGRAVE_AREA = 0x20;
inline constexpr int TYPE_MARK = CKElement::TYPE_MARK;                    // 0x40
inline constexpr int TYPE_TEXT = 0x80;
// Elements the job compilers pass over.
inline constexpr int TYPE_SKIPPED = 0x400;
inline constexpr int TYPE_GRID_DOT = 0x800;
inline constexpr int TYPE_DIE_POSITION = 0x1000;
inline constexpr int TYPE_JUMP_FILE_LABEL = 0x2000;
inline constexpr int TYPE_LGP_GRID = 0x8000;
// Two bits no kind above sets. The job compilers' mask of paths and the
// elements that hold them has always held them; they change no test.
inline constexpr int TYPE_SPARE_04 = 0x04;
inline constexpr int TYPE_SPARE_100 = 0x100;

// The combinations tested in more than one place.
// Bitmaps and engraving areas: the engraved kinds.
inline constexpr int TYPE_BITMAP_OR_AREA = TYPE_BITMAP | TYPE_ENGRAVE_AREA;
static_assert(TYPE_BITMAP_OR_AREA == 0x22);
// Compounds and the root compound.
inline constexpr int TYPE_ANY_COMPOUND = TYPE_COMPOUND | TYPE_ROOT_COMPOUND;
static_assert(TYPE_ANY_COMPOUND == 0x18);
// Compounds and engraving areas (an engraving area is a compound).
inline constexpr int TYPE_COMPOUND_OR_AREA = TYPE_COMPOUND | TYPE_ENGRAVE_AREA;
static_assert(TYPE_COMPOUND_OR_AREA == 0x28);
// Paths and the elements that hold paths: compounds, texts, location frames
// and numbering labels (with the two spare bits).
inline constexpr int TYPE_PATH_TREE =
    TYPE_PATH | TYPE_SPARE_04 | TYPE_COMPOUND | TYPE_TEXT | TYPE_SPARE_100 | TYPE_DIE_POSITION | TYPE_JUMP_FILE_LABEL;
static_assert(TYPE_PATH_TREE == 0x318D && TYPE_PATH_TREE == 12685);
// Paths and compounds with the spare bit 0x04: the graphic elements.
inline constexpr int TYPE_GRAPHIC = TYPE_PATH | TYPE_SPARE_04 | TYPE_COMPOUND;
static_assert(TYPE_GRAPHIC == 0xD);
// Compounds, the root, texts, location frames and numbering labels.
inline constexpr int TYPE_COMPOUND_KINDS =
    TYPE_COMPOUND | TYPE_ROOT_COMPOUND | TYPE_TEXT | TYPE_DIE_POSITION | TYPE_JUMP_FILE_LABEL;
static_assert(TYPE_COMPOUND_KINDS == 0x3098);
// The light-guide-plate elements: dot grids and line grids.
inline constexpr int TYPE_LGP_KINDS = TYPE_GRID_DOT | TYPE_LGP_GRID;
static_assert(TYPE_LGP_KINDS == 0x8800);

} // namespace element_types
