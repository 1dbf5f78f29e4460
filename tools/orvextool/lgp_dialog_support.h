// What the light-guide-plate dialog drivers share.
#pragma once

#include "tools/orvextool/dialog_registry.h"

#include <string>

class CKDoc;
class CKElement;
class CKLGPGridDlgBase;

namespace orvextool {

// The element at PATH ("i" or "i/j/..." of child indexes from the root);
// null when there is none.
CKElement* lgpElementAt(CKDoc* doc, const std::string& path);

// What the driver adds to a grid dialog (no model): its pages as "g" and
// "e" and the lines focus, print, undo and help.
DrivenDialog lgpGridDriverExtras(CKLGPGridDlgBase* dialog, CKDoc* doc);

} // namespace orvextool
