// CKImportSetting: the import settings of the library, one record for the
// whole library, set by the two setters the program calls right before a
// parse and read by the parse.
//
// The DXF settings and the plotter settings are separate fields: setting one
// group never disturbs the other. A DXF parse that nobody configured uses
// the scale 1.0 and all flags off.
#pragma once

#include "platform/types.h"

struct CKImportSetting {
    // DXF: the factor applied to every coordinate and mark size, then the
    // three options (0 off, anything else on).
    double m_dDxfScale = 1.0;
    BYTE m_bDxfKeepArcs = 0;
    BYTE m_bDxfDropText = 0;
    BYTE m_bDxfMergeOpen = 0;
    // Plotter files (PLT and HPGL).
    BYTE m_bCorelDraw11 = 0;
    BYTE m_bVerticalMirror = 0;

    // The scale a DXF reader is built with: the stored one, or 1.0 when it is
    // 0 or not a finite number (a scale of 0 would collapse the drawing onto
    // one point).
    double effectiveDxfScale() const;
};

// The library's record. Only the setters write it; one process-wide record
// without a lock, so a setter and the parse that reads it belong to one
// thread.
CKImportSetting& importSetting();
// Back to the values of a freshly loaded library (for tests).
void resetImportSetting();
