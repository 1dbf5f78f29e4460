// A view on a window stand-in over a document and settings of its own.
#pragma once

#include <memory>

#include "orvex/document/document.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

struct ViewRig {
    explicit ViewRig(int width = 800, int height = 600) : host(width, height)
    {
        view = std::make_unique<CKView>(&host, &doc, &setting, &publisher);
        host.setView(view.get());
    }
    ~ViewRig()
    {
        view.reset();
    }

    // A path of lines through the points (millimetres), on the layer.
    CKPath* addPath(std::initializer_list<CKPoint> points, int layer = 0)
    {
        auto it = points.begin();
        auto* path = new CKPath(*it);
        for (++it; it != points.end(); ++it)
            path->addSegment(new CKLineTo(*it));
        path->setColorIndex(layer);
        doc.getRootCompound()->addChildElement(path);
        path->syncParent(doc.getRootCompound());
        return path;
    }
    // Paints with the work area (0, 0, 1200, 1000) fitted: zoom 0.56,
    // pixel = (0.56 x + 74, 0.56 y + 30) on an 800 x 600 client.
    void paintFitted()
    {
        view->m_bFitOnPaint = false;
        view->fitRect(CKRect(0.0, 0.0, 1200.0, 1000.0));
        host.paint();
    }
    COLORREF pixel(int x, int y) { return host.getPicture()->GetPixel(x, y); }

    CKSetting setting;
    CKDoc doc;
    CKMessagePublisher publisher;
    CKImageViewHost host;
    std::unique_ptr<CKView> view;
};

// The pixels of the colour in the rectangle (corners included).
inline int countColour(ViewRig& rig, int x0, int y0, int x1, int y1, COLORREF colour)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += rig.pixel(x, y) == colour ? 1 : 0;
    return n;
}
