// What the light-guide-plate dialog drivers share.
#pragma once

#include <string>

class CKDoc;
class CKElement;

namespace orvextool {

// The element at PATH ("i" or "i/j/..." of child indexes from the root);
// null when there is none.
CKElement* lgpElementAt(CKDoc* doc, const std::string& path);

} // namespace orvextool
