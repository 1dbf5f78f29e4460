// The common tail of the document's compound kinds' duplicate(): the
// drawable children copied, the own transformer copied, and the parent
// pointers set as the original's.
#pragma once

class CKCompound;

// Appends a duplicate of each graphic child of `from` to `to` (children
// whose duplicate fails are left out), gives `to` a copy of `from`'s
// transformer, and links `to` under `from`'s parent.
void copyGraphicChildren(const CKCompound& from, CKCompound& to);
