// CCairoDC: what the device contexts that paint with cairo share (CImageDC
// into a colour image, CMemoryDC into a 1-bit bitmap): the cairo context,
// the count of lines collected and not yet stroked, the path bracket and the
// saved states.
//
// Between BeginPath and EndPath the lines go into cairo's current path;
// EndPath keeps that path aside and FillPath or StrokePath draw it and drop
// it. SaveDC pushes cairo's state (clip and source) with the base's and
// RestoreDC pops as many cairo states as the base gives back. Before the
// clip or the saved state changes, and before a new path begins, the lines
// collected so far are stroked through flushLines, so that they are drawn
// with the state they were drawn in.
#pragma once

#include "platform/dc.h"
#include "platform/types.h"

typedef struct _cairo cairo_t;
typedef struct cairo_path cairo_path_t;

class CCairoDC : public CDC {
public:
    using CDC::CDC;
    CCairoDC(const CCairoDC&) = delete;
    CCairoDC& operator=(const CCairoDC&) = delete;
    ~CCairoDC() override;

    int IntersectClipRect(int left, int top, int right, int bottom) override;
    using CDC::IntersectClipRect;
    BOOL BeginPath() override;
    BOOL CloseFigure() override;
    BOOL EndPath() override;
    BOOL FillPath() override;
    BOOL StrokePath() override;
    int SaveDC() override;
    BOOL RestoreDC(int level) override;

protected:
    // Strokes the lines collected so far (what each device context's own
    // flush does).
    virtual void flushLines() = 0;
    // Fills the kept path, already cairo's current path with the fill mode's
    // rule set, in the brush's colour.
    virtual void fillKeptPath(COLORREF color) = 0;
    // Strokes the kept path with the pen; cairo's path is empty, and
    // appendKeptPath puts the kept one there.
    virtual void strokeKeptPath() = 0;
    // Appends the kept path to cairo's current path.
    void appendKeptPath();

    cairo_t* m_pCairo = nullptr;
    // Lines collected since the last stroke.
    int m_iPending = 0;
    // cairo_save levels pushed by SaveDC, one per saved state.
    int m_iCairoSaves = 0;

private:
    // Clears cairo's path and drops the kept one.
    void dropKeptPath();

    // The path closed by EndPath, waiting for FillPath or StrokePath.
    cairo_path_t* m_pPath = nullptr;
};
