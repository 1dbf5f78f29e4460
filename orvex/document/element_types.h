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

} // namespace element_types
