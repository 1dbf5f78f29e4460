// CKLiveJobPicture: the picture a job runner draws into while the view
// shows a job (the Preview, and a Download while the Debug "Trace" toggle
// is on). It starts as a copy of what the view shows; every move the runner
// draws marks the box it touched, and the marked part is handed to the
// window to put on the screen as the job goes on, not only when it ends:
// at once for the first move, then whenever the clock has moved on by the
// interval since the last showing, and a last time when the picture is
// deleted. A Trace that waits between moves thus shows each move as it is
// drawn; a fast preview shows its progress a few times a second without
// spending its time on the screen.
#pragma once

#include "platform/dc_cairo.h"

#include <functional>

class CKLiveJobPicture : public CImageDC {
public:
    // Puts the given part of the picture onto the window.
    using Show = std::function<void(CKLiveJobPicture& picture, const RECT& part)>;
    static constexpr DWORD SHOW_INTERVAL_MS = 40;

    CKLiveJobPicture(int width, int height, Show show, DWORD intervalMs = SHOW_INTERVAL_MS);
    ~CKLiveJobPicture() override;

    BOOL LineTo(int x, int y) override;
    using CImageDC::LineTo;
    BOOL ArcTo(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    using CImageDC::ArcTo;
    BOOL PolyBezierTo(const POINT* points, int count) override;

    // Shows what was marked since the last showing, if anything.
    void showMarked();

protected:
    // Stops showing (a derived destructor that shows on its own).
    void stopShowing() { m_show = nullptr; }

private:
    // Marks the box of the points (and the current position) widened by
    // the pen, within the picture.
    void mark(const POINT* points, int count);
    void showWhenDue();

    Show m_show;
    DWORD m_dwInterval;
    bool m_bShownOnce = false;
    ULONGLONG m_lastShown = 0;
    bool m_bMarked = false;
    RECT m_marked{0, 0, 0, 0};
};
