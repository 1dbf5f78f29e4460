// The table tool's pieces without windows: the remembered settings of
// "LGPTableSetting.ini", the resampling of a value table to another number
// of points, and the "Table Control" dialog (template 424) that edits the
// distances and sizes of the rows (mode 0) or of the columns (mode 1) in a
// list whose cells are typed in.
#pragma once

#include "orvex/settings/engrave_setting.h"
#include "platform/dialog_model.h"

#include <functional>
#include <vector>

class CKGridDot;

inline constexpr UINT IDD_LGP_TABLE_CONTROL = 424;

// The table tool's settings file; one section of the file's own name.
struct CKLGPTableSetting {
    int m_iTableMode = 0;
    int m_bCross = 1;
    int m_bCrossCol = 0;
    int m_bCurveDist = 0;
    int m_bCurveSize = 0;
    int m_bMarkPoint = 0;   // written, not read back
    int m_iMarkTime = 800;  // written, not read back
    double m_dLMargin = 0, m_dTMargin = 0, m_dRMargin = 0, m_dBMargin = 0;
    int m_iXCount = 3, m_iYCount = 3;
    CKEngraveSetting engraveSetting;

    // "\ini\Setting\LGPSetting\LGPTableSetting.ini" below the program folder.
    static CString getFilePath();
    // The most pitch stations a stored count gives.
    static constexpr int MAX_COUNT = 1000;
    // Missing keys give the defaults; a count below 4 reads as 3, one
    // above MAX_COUNT as MAX_COUNT; a text that is no number reads as 0.
    void read(const wchar_t* file);
    // Reads the file as the program's settings are read: a value left empty
    // or holding no number, or one the table's engraving page refuses, is
    // told with file and key and takes its default alone; a damaged file is
    // told and read for its whole lines. The file is written again only when
    // the table is confirmed.
    void readJudged(const wchar_t* file);
    // Counts written within 3 to 11; margins "%.1f".
    void write(const wchar_t* file) const;
};

// The array resampled to n points: linear (each interval split into
// (n - 1) / 2 steps, then every e-th value), or on the parabola through its
// first, middle and last value.
void resampleLgpArray(std::vector<double>& values, int n, bool linear);

class CKLGPTableControlModel : public platform::CDialogModel {
public:
    static constexpr int ID_LIST = 1544;
    static constexpr int ID_COUNT = 2316;
    static constexpr int ID_APPLY = 1422;
    static constexpr int ID_ROW = 1838;
    static constexpr int ID_COL = 1839;
    static constexpr int ID_TOOL = 2338;
    // The edit box laid over the cell being edited (made on first use):
    // Enter ends the edit, Escape drops it.
    static constexpr int ID_CELL_EDIT = 1000;
    static constexpr double MIN_VALUE = 0.01;
    static constexpr double MAX_VALUE = 10.0;

    // mode 0 rows, 1 columns; applied: what "Apply" does to the table
    // dialog after a commit (regenerate and repaint).
    CKLGPTableControlModel(CKGridDot* grid, int mode, std::function<void()> applied = {});

    void fillList();
    // Whether the cell takes typing (never column 0; with the curve option
    // of its kind only the first, middle and last point).
    bool isEditable(int row, int column) const;
    // Starts editing a cell: the edit box shows with the cell's text;
    // false when the cell does not take typing.
    bool beginEdit(int row, int column);
    // Ends the edit with the typed text: out of 0.01..10 shows 183 and
    // keeps the old value (false); else shows and stores it. True when no
    // cell is being edited.
    bool endEdit(const CString& text);
    // Ends the edit with the edit box's text.
    bool endEdit() { return endEdit(getText(ID_CELL_EDIT)); }
    // Drops the edit (Escape): the cell keeps its value.
    void cancelEdit();
    bool isEditing() const { return m_iEditRow >= 0; }
    int getEditRow() const { return m_iEditRow; }
    int getMode() const { return m_iMode; }
    int getEditColumn() const { return m_iEditColumn; }
    void storeValue(int row, int column, double value);
    // Ends an open edit (false when its value is refused) and copies the
    // four arrays into the grid.
    bool commit();

    std::vector<double> m_xDist, m_yDist, m_xSize, m_ySize;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    bool onKey(int id, int vkey) override;
    void onOK() override;

private:
    int pointCount() const;
    // The point of a cell and whether it is a distance (false: a size);
    // false for a label cell.
    bool cellPoint(int row, int column, int& point, bool& distance) const;

    CKGridDot* m_pGrid;
    int m_iMode;
    std::function<void()> m_applied;
    int m_iEditRow = -1, m_iEditColumn = -1;
};

inline constexpr UINT IDD_LGP_TABLE_ENGRAVE = 434;

class CKLGPEngravePageModel;

// The table tool's "Engrave Setting" dialog (template 434): the engraving
// page alone on a tab with an empty caption, over a grid's engrave setting;
// OK checks the page and stores it, Cancel stores nothing.
class CKLGPTableEngraveModel : public platform::CDialogModel {
public:
    static constexpr int ID_TABS = 1515;
    explicit CKLGPTableEngraveModel(CKGridDot* grid);
    ~CKLGPTableEngraveModel() override;
    CKLGPEngravePageModel& page() { return *m_pPage; }

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKGridDot* m_pGrid;
    CKLGPEngravePageModel* m_pPage;
};
