// CKViewCtrl: the preview view control's rules that the main view and the
// program's other rulers share.
#pragma once

class CKViewCtrl {
public:
    // The tick length in pixels at a ruler value: n = trunc(|v| / step +
    // 0.5); 7 when n is a multiple of 10, 3 for a multiple of 5, else 2.
    static int tickLength(double value, double step);
};
