// Graphics fill: copies of a small pattern (an ellipse, a rectangle or an
// equilateral triangle) laid out on a row and column lattice inside the
// selected closed shapes. A copy is placed only when, on every scan line
// through its height (0.0508 mm apart), the pattern's outer extent lies
// within one inside span of the shapes, so holes and gaps reject the copies
// that would cross them.
//
//   createPatternPath      the pattern of a fill record, centred on (0, 0);
//   fillClosedShapes       the copies that fit, row by row, left to right;
//   canFillSelection       the Fill Graphics command's closed test;
//   CKGraphicsFillModel    the "Fill Graphics" dialog (354) on a fill record.
#pragma once

#include "orvex/settings/graphics_fill_para.h"
#include "platform/dialog_model.h"

class CKCompound;
class CKElement;
class CKObList;
class CKPath;
class CObList;

inline constexpr UINT IDD_GRAPHICS_FILL = 354;

// Pattern kinds of the record.
inline constexpr int FILL_ELLIPSE = 0;
inline constexpr int FILL_RECTANGLE = 1;
inline constexpr int FILL_TRIANGLE = 2;

// The pattern path (colour index 0) of the record's kind and sizes; null
// when a size the kind uses is 0. Owned by the caller.
CKPath* createPatternPath(const CKGraphicsFillPara& para);

// The pattern copies that fit inside the elements, in a new list owned by
// the caller with its copies; null when the pattern is null, the list empty
// or nothing fits. Neither the elements nor the pattern change.
CKObList* fillClosedShapes(CKPath* pattern, const CObList* elements, const CKGraphicsFillPara& para);

// The command's test on the selection: every path closed, every compound
// or text holding only closed paths of non-zero area at any depth, and at
// least one path, compound or text. Other elements are skipped.
bool canFillSelection(const CObList* selection);

// The dialog's preview: the kind drawn, outline only, in the preview group
// box inset by 13 pixels left, 18 top, 51 right and 31 bottom.
struct CKFillPreview {
    int kind = FILL_ELLIPSE;
    RECT box{};               // ellipse and rectangle: filling it
    POINT triangle[3]{};      // apex, base right, base left
};

class CKGraphicsFillModel : public platform::CDialogModel {
public:
    static constexpr int ID_COLUMN_DIS = 1891;
    static constexpr int ID_ROW_DIS = 1892;
    static constexpr int ID_ELLIPSE = 1893;
    static constexpr int ID_TRIANGLE = 1894;
    static constexpr int ID_RECTANGLE = 1895;
    static constexpr int ID_X_LENGTH = 1896;
    static constexpr int ID_Y_LENGTH = 1897;
    static constexpr int ID_ANGLE = 1898;
    static constexpr int ID_PREVIEW = 1510;

    // Column and row distance 3.0, lengths 1.0, angle and kind 0, then the
    // record's six values when there is one.
    explicit CKGraphicsFillModel(CKGraphicsFillPara* para);
    void doDataExchange(platform::CModelExchange& dx) override;

    // The pattern of the dialog's values.
    CKPath* createPatternPath() const;
    CKFillPreview previewFigure(const RECT& groupBox) const;
    // How often the dialog asked to be repainted (on open and each kind).
    int getRepaints() const { return m_iRepaints; }

    double m_dColumnDis = 3.0;
    double m_dRowDis = 3.0;
    double m_dXLength = 1.0;
    double m_dYLength = 1.0;
    UINT m_uRotateAngle = 0;
    int m_iKind = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void applyKind();

    CKGraphicsFillPara* m_pPara;
    int m_iRepaints = 0;
};
