// The orderings other operations end with, installed when the library is
// loaded so that the program, its tools and the tests order alike: auto-group
// orders the grouped drawing once (all compounds, the settings' ordering
// parameters), and the node editor's Modify Path Start makes the path-start
// operation.
#include <memory>

#include "orvex/editing/arrange_operations.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/replace_operations.h"
#include "orvex/layers/order_operations.h"

namespace {

void orderAfterAutoGroup(CKDoc* doc, IKOperationView* view, CKCompound* root, CKSetting* setting)
{
    std::unique_ptr<CKOpCompoundOrder> order(new CKOpCompoundOrder(doc, view, root, true, setting));
    order->execute();
}

const bool installed = [] {
    if (getAutoGroupOrderPass() == nullptr)
        setAutoGroupOrderPass(&orderAfterAutoGroup);
    if (!CKPathEditor::hasPathStartOperation())
        CKPathEditor::setPathStartOperation(
            [](CKDoc* doc, IKOperationView* view, CKPath* path, const CKPoint& start) -> CKOperation* {
                return new CKOpModifyPathStart(doc, view, path, start);
            });
    return true;
}();

} // namespace
