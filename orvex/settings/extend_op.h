// CKExtendOp: one extra step the RD job compiler writes into a job when the
// settings option "EnableExtendOp" is on: switch an output port (kind 0),
// wait (kind 1) or move an axis (kind 2). The settings keep two lists of
// them, before and after the job, stored as their text forms.
//
// Text form: "(name=%s,type=%d" then by kind ",writePort=%d,
// writePortHighPulse=%d" | ",delay=%d" | ",axisIndex=%d,axisMoveDist=%.3f,
// axisMoveSpeed=%.3f,autoaxisMove=%d,autoaxisMoveReverse=%d", then ")".
// The reader takes the values by position, so a name may hold none of
// ",", "=", "(", ")" or a line break: setName refuses such names.
#pragma once

#include "platform/afx.h"
#include "shapecore/model/point.h"

class CKTransformer;

class CKExtendOp : public CObject {
public:
    enum Kind { KIND_OUTPUT = 0, KIND_DELAY = 1, KIND_AXIS_MOVE = 2 };

    CKExtendOp() = default;
    CKExtendOp(const CKExtendOp&) = default;
    CKExtendOp& operator=(const CKExtendOp&) = default;
    ~CKExtendOp() override = default;

    CString getName() const { return m_sName; }
    // False (name unchanged) for a name the text form cannot carry back.
    bool setName(const CString& name);
    static bool isValidName(const CString& name);

    // "Output", "Delay" or "AxisMove" from the string table; empty for
    // another kind.
    CString getKindName() const;
    // The name when set, else a text made from the kind's values.
    CString getDisplayText() const;
    CString toText() const;
    // Sets the fields from a text form, by position.
    // `unread` (may be null) gets the names of the values that hold no
    // number ("delay"), joined by ", ": each keeps the operation's value.
    void fromText(const CString& text, CString* unread = nullptr);
    // Appends the operation to the RD job being written: an output port
    // between two 300 ms delays, a delay, or an axis move between two
    // 300 ms delays. X and Y moves go from the current position (drawing
    // coordinates), which follows them, as a line through the job
    // transformer; Z and U moves are axis moves. The automatic distance is
    // the job's height, taken instead of the distance field when asked.
    // False when a library call failed, naming it in failedCall.
    bool writeToRdJob(CKPoint& position, const CKTransformer& jobTransformer, double autoDistance,
                      CString* failedCall = nullptr) const;

    int m_iType = KIND_OUTPUT;
    CString m_sName;
    int m_iDelay = 100;                // ms
    int m_iWritePort = 1;
    int m_iWritePortHighPulse = 0;     // non-zero: high
    int m_iAxisIndex = 0;              // 0 X, 1 Y, 2 Z, 3 U
    double m_dAxisMoveDist = 100.0;    // mm
    double m_dAxisMoveSpeed = 6000.0;  // mm/min
    int m_bAutoAxisMove = 0;           // take the distance from the job
    int m_bAutoAxisMoveReverse = 0;    // negate the automatic distance
};
