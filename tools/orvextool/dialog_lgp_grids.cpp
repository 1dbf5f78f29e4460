// The grid dialogs for `orvextool dialog`, over a view without a window on
// --doc, opened as the view opens them: "lgp-dot" (the dot-grid dialog) and
// "lgp-line" (the line-grid dialog). --arg mode=new|edit; element=PATH (the
// edited grid); fill=PATH (a new grid laid into that closed shape, as the
// fill commands do). Page controls are "g:ID" (geometry) and "e:ID"
// (engraving). "lgp-table" is the table tool: --arg mode=new with
// area=PATH (a closed shape, duplicated as the table's area) or mode=edit
// with element=PATH (a dot grid with tables). Lines besides the driver's own: "focus" (the control the last
// failed check pointed at: "focus ID"), "print working|target|preview" (the
// element's text form, or "none"), "undo" ("undo U redo R", the document's
// history), "help" (the caption's help button). After OK in mode new the
// grid is generated and added as the view adds it ("generated 1|0"); the
// run of a grid dialog or of the table tool ends with the document's
// history as the dialog left it ("undo U redo R").
// The table tool takes "print" (preview: "preview zoom Z dirty D dots T
// counter C"), "undo", "edit 2334|2333 ROW COL TEXT" (the row or column
// table with that cell typed, then its OK: "table ok|cancel"), "timer 0|1
// [N]" (the counter's timers fire N times), "wheel X Y DELTA" (the zoom at
// a client point) and "paint OUT.png" (the painted dialog).
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/lgp_dialog_support.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvextool {

namespace {

// The view the dialogs work with; no window behind it.
struct HeadlessView {
    HeadlessView(CKDoc* doc, CKSetting* setting) : host(800, 600), view(&host, doc, setting, nullptr)
    {
        host.setView(&view);
        view.onCreate();
    }
    CKImageViewHost host;
    CKView view;
};

void printElement(CKElement* e)
{
    if (e == nullptr) {
        std::printf("none\n");
        return;
    }
    CKStringTextFeeder f;
    e->writeText(&f);
    std::printf("%s\n", f.text().c_str());
}

// "undo U redo R": the document's history.
void printUndo(CKDoc* doc)
{
    std::printf("undo %d redo %d\n", static_cast<int>(doc->getUndoList().GetCount()),
                static_cast<int>(doc->getRedoList().GetCount()));
}

// The lines every grid dialog takes.
bool gridLine(CKLGPGridDlgBase* d, CKDoc* doc, const std::vector<std::string>& w)
{
    if (w.empty())
        return false;
    if (w[0] == "focus" && w.size() == 1) {
        std::printf("focus %d\n", d->getFocus());
        return true;
    }
    if (w[0] == "print" && w.size() == 2) {
        if (w[1] == "working")
            printElement(d->ownsWorking() ? d->getWorkingElement() : nullptr);
        else if (w[1] == "target")
            printElement(d->getTargetElement());
        else if (w[1] == "preview")
            printElement(d->getPreviewElement());
        else
            std::printf("print: working, target or preview\n");
        return true;
    }
    if (w[0] == "undo" && w.size() == 1) {
        printUndo(doc);
        return true;
    }
    if (w[0] == "help" && w.size() == 1) {
        if (auto* dot = dynamic_cast<CKLGPGridDotDlgModel*>(d))
            dot->openHelp();
        return true;
    }
    return false;
}

} // namespace

DrivenDialog lgpGridDriverExtras(CKLGPGridDlgBase* d, CKDoc* doc)
{
    DrivenDialog driven;
    if (auto* dot = dynamic_cast<CKLGPGridDotDlgModel*>(d))
        driven.pages = {{"g", &dot->geometryPage()}, {"e", &dot->engravePage()}};
    else if (auto* line = dynamic_cast<CKLGPGridDlgModel*>(d))
        driven.pages = {{"g", &line->geometryPage()}, {"e", &line->engravePage()}};
    driven.command = [d, doc](const std::vector<std::string>& w) { return gridLine(d, doc, w); };
    return driven;
}

namespace {

template <class Grid>
Grid* gridAt(DialogContext& c, const char* what)
{
    auto* g = dynamic_cast<Grid*>(lgpElementAt(c.doc, c.text("element", "0")));
    if (g == nullptr)
        throw DialogArgError(std::string("--arg element=PATH names no ") + what + " of --doc");
    return g;
}

CKElement* fillShape(DialogContext& c)
{
    CKElement* shape = lgpElementAt(c.doc, c.text("fill"));
    if (shape == nullptr)
        throw DialogArgError("--arg fill=PATH names no element of --doc");
    return shape;
}

bool newMode(DialogContext& c)
{
    const std::string mode = c.text("mode", "new");
    if (mode != "new" && mode != "edit")
        throw DialogArgError("--arg mode: new or edit");
    return mode == "new";
}

// After OK in mode new: the view generates the grid and lays it into the
// shape (fill) or at the document's origin.
template <class Grid>
void addNewGrid(HeadlessView& v, Grid* grid, CKElement* shape, bool (*generate)(Grid*, int))
{
    const bool generated = generate(grid, v.view.currentLayerIndex()) && grid->getBBox().isValid();
    std::printf("generated %d\n", generated ? 1 : 0);
    if (!generated) {
        delete grid;
        return;
    }
    v.view.addFilledGrid(grid, shape != nullptr ? shape->getBBox() : CKRect(0.0, 0.0, 0.0, 0.0));
}

DrivenDialog makeDot(DialogContext& c)
{
    auto view = std::make_shared<HeadlessView>(c.doc, c.setting);
    const bool isNew = newMode(c);
    CKElement* shape = isNew && c.has("fill") ? fillShape(c) : nullptr;
    CKGridDot* target = isNew ? nullptr : gridAt<CKGridDot>(c, "dot grid");
    CKGridDot* working = nullptr;
    if (shape != nullptr)
        working = view->view.newDotGridInShape(shape);
    else
        working = target != nullptr ? target->copyTo(nullptr) : new CKGridDot;
    auto model = std::make_unique<CKLGPGridDotDlgModel>(isNew ? 1 : 0, &view->view, working, target);
    CKLGPGridDotDlgModel* m = model.get();
    CKDoc* doc = c.doc;
    DrivenDialog d = lgpGridDriverExtras(m, doc);
    // The working grid a new dialog hands over on OK goes to the view; then
    // the document's history as the dialog left it.
    d.done = [m, view, shape, isNew, working, doc](int result) {
        if (isNew && result == IDOK && !m->ownsWorking())
            addNewGrid<CKGridDot>(*view, working, shape,
                                  [](CKGridDot* g, int colour) { return g->generateDots(colour); });
        printUndo(doc);
    };
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

DrivenDialog makeLine(DialogContext& c)
{
    auto view = std::make_shared<HeadlessView>(c.doc, c.setting);
    const bool isNew = newMode(c);
    CKElement* shape = isNew && c.has("fill") ? fillShape(c) : nullptr;
    CKLGPGrid* target = isNew ? nullptr : gridAt<CKLGPGrid>(c, "line grid");
    CKLGPGrid* working = nullptr;
    if (shape != nullptr)
        working = view->view.newLineGridInShape(shape);
    else
        // As the window's double click: the dialog works on the parameters,
        // its grid is built again on OK, so the copy holds no rows.
        working = target != nullptr ? target->releasedCopy() : new CKLGPGrid(1);
    auto model = std::make_unique<CKLGPGridDlgModel>(isNew ? 1 : 0, &view->view, working, target);
    CKLGPGridDlgModel* m = model.get();
    CKDoc* doc = c.doc;
    DrivenDialog d = lgpGridDriverExtras(m, doc);
    d.done = [m, view, shape, isNew, working, doc](int result) {
        if (isNew && result == IDOK && !m->ownsWorking())
            addNewGrid<CKLGPGrid>(*view, working, shape, [](CKLGPGrid* g, int colour) { return g->generate(colour); });
        printUndo(doc);
    };
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

// The value table of a dot grid's rows or columns (--arg control=rows|cols,
// element=PATH: the grid); "edit ID ROW COL TEXT" types into a cell and
// presses Enter; "print working" prints the grid.
DrivenDialog makeTableControl(DialogContext& c)
{
    CKGridDot* grid = gridAt<CKGridDot>(c, "dot grid");
    const std::string control = c.text("control", "rows");
    if (control != "rows" && control != "cols")
        throw DialogArgError("--arg control: rows or cols");
    auto model = std::make_unique<CKLGPTableControlModel>(grid, control == "cols" ? 1 : 0,
                                                          [] { std::printf("table regenerate\n"); });
    CKLGPTableControlModel* m = model.get();
    DrivenDialog d;
    d.command = [m, grid](const std::vector<std::string>& w) {
        if (w.size() >= 5 && w[0] == "edit") {
            const int row = std::atoi(w[2].c_str()), column = std::atoi(w[3].c_str());
            if (!m->beginEdit(row, column)) {
                std::printf("edit: cell %d %d takes no typing\n", row, column);
                return true;
            }
            m->endEdit(CString(wide(w[4].c_str()).c_str()));
            return true;
        }
        if (w.size() == 2 && w[0] == "print" && w[1] == "working") {
            printElement(grid);
            return true;
        }
        return false;
    };
    d.model = std::move(model);
    return d;
}

// The table tool over a view without a window.
DrivenDialog makeTable(DialogContext& c)
{
    auto view = std::make_shared<HeadlessView>(c.doc, c.setting);
    // Without a mode, an element names the edited table.
    const bool isNew = c.has("mode") || !c.has("element") ? newMode(c) : false;
    CKGridDot* target = nullptr;
    CKElement* area = nullptr;
    if (isNew) {
        CKElement* shape = lgpElementAt(c.doc, c.text("area"));
        if (shape == nullptr)
            throw DialogArgError("--arg area=PATH names no element of --doc");
        area = shape->duplicate();
    } else {
        target = gridAt<CKGridDot>(c, "dot grid");
    }
    auto model = std::make_unique<CKLGPTableDlg>(&view->view, area, target, c.doc);
    CKLGPTableDlg* m = model.get();
    CKDoc* doc = c.doc;
    DrivenDialog d;
    d.command = [m, doc](const std::vector<std::string>& w) {
        if (w.size() == 2 && w[0] == "print") {
            if (w[1] == "working") {
                printElement(m->getWorkingGrid());
            } else if (w[1] == "target") {
                printElement(m->getTarget());
            } else if (w[1] == "preview") {
                std::printf("preview zoom %g dirty %d dots %d counter %d\n", m->getZoom().getZoomFactor(),
                            m->isPreviewDirty() ? 1 : 0, m->getDotTotal(), m->getCounter());
            } else {
                std::printf("print: working, target or preview\n");
            }
            return true;
        }
        if (w.size() == 1 && w[0] == "undo") {
            printUndo(doc);
            return true;
        }
        if (w.size() >= 5 && w[0] == "edit") {
            const int id = std::atoi(w[1].c_str()), row = std::atoi(w[2].c_str()), column = std::atoi(w[3].c_str());
            if (id != CKLGPTableDlg::ID_ROW_SETTING && id != CKLGPTableDlg::ID_COL_SETTING) {
                std::printf("edit: %d is neither Row Setting nor Col Setting\n", id);
                return true;
            }
            const CString text(wide(w[4].c_str()).c_str());
            const int result = m->runTableControl(id == CKLGPTableDlg::ID_COL_SETTING ? 1 : 0,
                                                  [row, column, &text](CKLGPTableControlModel& table) {
                                                      if (!table.beginEdit(row, column)) {
                                                          std::printf("edit: cell %d %d takes no typing\n", row,
                                                                      column);
                                                          return;
                                                      }
                                                      table.endEdit(text);
                                                  });
            std::printf("table %s\n", result == IDOK ? "ok" : "cancel");
            return true;
        }
        if ((w.size() == 2 || w.size() == 3) && w[0] == "timer") {
            const int times = w.size() == 3 ? std::atoi(w[2].c_str()) : 1;
            for (int i = 0; i < times; ++i)
                m->onTimer(static_cast<UINT>(std::atoi(w[1].c_str())));
            return true;
        }
        if (w.size() == 4 && w[0] == "wheel") {
            const POINT at{std::atoi(w[1].c_str()), std::atoi(w[2].c_str())};
            if (!m->onMouseWheel(std::atoi(w[3].c_str()), at))
                std::printf("wheel: outside the preview\n");
            return true;
        }
        if (w.size() == 2 && w[0] == "paint") {
            const RECT& client = m->getLayout().client;
            CImageDC picture(client.right - client.left, client.bottom - client.top);
            picture.SetAntialias(false);
            m->paint(&picture);
            if (!picture.SaveAsPng(w[1].c_str()))
                throw DialogLineError{orvextool::cannotWrite(w[1], errno)};
            return true;
        }
        return false;
    };
    // The document's history as the tool left it.
    d.done = [doc](int) { printUndo(doc); };
    d.model = std::move(model);
    d.keep.push_back(view);
    return d;
}

} // namespace

} // namespace orvextool

TOOL_DIALOG("lgp-table", orvextool::makeTable);

TOOL_DIALOG("lgp-table-control", orvextool::makeTableControl);
TOOL_DIALOG("lgp-dot", orvextool::makeDot);
TOOL_DIALOG("lgp-line", orvextool::makeLine);
