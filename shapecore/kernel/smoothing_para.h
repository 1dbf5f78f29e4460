// The parameters handed to the curve fitter by smoothing (CKSmoothingPara)
// and by bitmap vectorising (CKVectorizingPara): the fitting tolerance in
// drawing units, the approximation type, the sharp-corner level and the
// round-corner switch. Both classes have the same fields and defaults, and
// the same registry form under a caller's key: subkey "smoothing" with the
// DWORD values "Tol" (tolerance x 100, rounded), "ApproxType",
// "SharpCorner" and "RoundCorners" (1 or 0; only exactly 1 reads as on).
#pragma once

#include "platform/afx.h"
#include "platform/last_error.h"
#include "platform/registry.h"

// The four values and their registry form, shared by both classes.
class CKFittingPara : public CObject {
public:
    double getTolerance() const { return m_dTolerance; }
    void setTolerance(double tolerance) { m_dTolerance = tolerance; }
    int getApproxType() const { return m_iApproxType; }
    void setApproxType(int type) { m_iApproxType = type; }
    int getSharpCorner() const { return m_iSharpCorner; }
    void setSharpCorner(int level) { m_iSharpCorner = level; }
    bool getRoundCorner() const { return m_bRoundCorner; }
    void setRoundCorner(bool on) { m_bRoundCorner = on; }

    // Does nothing when the subkey is missing; a value that is missing or is
    // not a DWORD leaves its field.
    void readFromRegistry(HKEY key);
    // Creates or opens the subkey and writes all four values.
    void writeToRegistry(HKEY key) const;

protected:
    CKFittingPara() = default;

private:
    double m_dTolerance = 0.15;
    int m_iApproxType = 0;
    int m_iSharpCorner = 4;
    bool m_bRoundCorner = false;
};

class CKSmoothingPara : public CKFittingPara {
    DECLARE_DYNAMIC(CKSmoothingPara)
public:
    CKSmoothingPara() = default;
    ~CKSmoothingPara() override;
};

class CKVectorizingPara : public CKFittingPara {
    DECLARE_DYNAMIC(CKVectorizingPara)
public:
    CKVectorizingPara() = default;
    ~CKVectorizingPara() override;
};
