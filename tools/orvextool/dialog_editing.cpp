// The frame, grid and input dialogs for `orvextool dialog`: "frame",
// "grid", "bridge", "integer" and "string".
#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/tool_args.h"

namespace orvextool {

namespace {

CString argText(const DialogContext& c, const char* key)
{
    return CString(wide(c.text(key).c_str()).c_str());
}

// The root child at an index; null when there is none.
CKElement* rootChild(CKDoc* doc, int index)
{
    CKObList* children = doc->getRootCompound()->getChildElementList();
    if (children == nullptr || index < 0 || index >= static_cast<int>(children->GetCount()))
        return nullptr;
    return static_cast<CKElement*>(children->GetAt(children->FindIndex(index)));
}

// The localization frame: element=I edits the frame at root child I, new=1
// makes a new frame that OK adds to the drawing. On OK the frame's paths
// are generated again from the new sizes.
class FrameDialog : public CKDiePositionModel {
public:
    FrameDialog(CKDiePosition* frame, int newFrame, CKDoc* doc, bool owned)
        : CKDiePositionModel(frame, newFrame, doc), m_pFrame(frame), m_pDoc(doc), m_bOwned(owned)
    {
    }
    ~FrameDialog() override
    {
        if (m_bOwned)
            delete m_pFrame;
    }

protected:
    void onOK() override
    {
        CKDiePositionModel::onOK();
        if (getResult() != IDOK)
            return;
        m_pFrame->generatePaths();
        if (m_bOwned) {
            m_pDoc->getRootCompound()->addChildElement(m_pFrame);
            m_bOwned = false;
        }
    }

private:
    CKDiePosition* m_pFrame;
    CKDoc* m_pDoc;
    bool m_bOwned;
};

DrivenDialog makeFrame(DialogContext& c)
{
    DrivenDialog d;
    const int newFrame = c.integer("new", c.has("element") ? 0 : 1);
    if (newFrame != 0) {
        auto* frame = new CKDiePosition();
        d.model = std::make_unique<FrameDialog>(frame, 1, c.doc, true);
        return d;
    }
    auto* frame = dynamic_cast<CKDiePosition*>(rootChild(c.doc, c.integer("element", -1)));
    if (frame == nullptr)
        throw DialogArgError("--arg element=I: root child I must be a localization frame");
    d.model = std::make_unique<FrameDialog>(frame, 0, c.doc, false);
    return d;
}

DrivenDialog makeGrid(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKGridModel>(c.setting);
    return d;
}

DrivenDialog makeBridge(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKBridgeInputModel>(argText(c, "caption"), argText(c, "prompt"));
    return d;
}

DrivenDialog makeInteger(DialogContext& c)
{
    DrivenDialog d;
    d.model = std::make_unique<CKInputIntegerModel>(argText(c, "caption"), argText(c, "prompt"),
                                                    c.integer("low", 0), c.integer("high", 10000));
    return d;
}

DrivenDialog makeString(DialogContext& c)
{
    DrivenDialog d;
    d.model =
        std::make_unique<CKInputStringModel>(argText(c, "caption"), argText(c, "prompt"), c.integer("masked", 0) != 0);
    return d;
}

} // namespace

TOOL_DIALOG("frame", makeFrame);
TOOL_DIALOG("grid", makeGrid);
TOOL_DIALOG("bridge", makeBridge);
TOOL_DIALOG("integer", makeInteger);
TOOL_DIALOG("string", makeString);

} // namespace orvextool
