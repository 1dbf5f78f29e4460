// The models of the operation parameter dialogs: batch replicate, the
// bitmap edge clearing, the enveloping engraving line, interval
// compensation, marker conversion, the engraving-area bitmap precision, the
// graph split and the profile creation. The view opens them and reads their
// values after OK; interval compensation runs its operation itself through
// the runner it is given. Their windows (ui/) only mirror these models.
#pragma once

#include "orvex/controls/edit_history.h"
#include "platform/dialog_model.h"

#include <vector>

class CAppProfile;
class CKDoc;
class CKElement;
class CKSetting;

inline constexpr UINT IDD_BATCH_REPLICATE = 148;
inline constexpr UINT IDD_MARKER_CONVERT = 216;
inline constexpr UINT IDD_GENERATE_FIGURE = 240;
inline constexpr UINT IDD_WRAPUP_LINE = 325;
inline constexpr UINT IDD_EDGE_CLEAR = 334;
inline constexpr UINT IDD_DIVIDE = 341;
inline constexpr UINT IDD_ENGRAVE_TO_BMP = 349;
inline constexpr UINT IDD_INNER_OUTLINE = 352;

// Batch replicate: counts, gaps, the replicate type and the area, kept in
// the framework profile's section "batchrep".
class CKBatchReplicateModel : public platform::CDialogModel {
public:
    explicit CKBatchReplicateModel(CAppProfile& profile);
    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iHoriCount = 1;
    int m_iVertCount = 1;
    double m_dHoriGap = 1.0;
    double m_dVertGap = 1.0;
    int m_iType = 0;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;
    int m_bGroupFirst = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void applyEnableRules();
    CAppProfile& m_Profile;
};

// The edge clearing of a vectorised bitmap: two flags.
class CKEdgeClearModel : public platform::CDialogModel {
public:
    CKEdgeClearModel();
    int m_bWhiteBorder = 0;
    int m_bBothBorder = 0;
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override { updateData(false); }
};

// The enveloping engraving line: thickness and corner connection.
class CKWrapupLineModel : public platform::CDialogModel {
public:
    CKWrapupLineModel();
    double getThickness() const { return m_dThickness; }
    int getConnection() const { return m_iConnection; }
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onSelect(int id, int index) override;

private:
    double m_dThickness = 1.0;
    int m_iConnection = 0;
};

// Runs the inner-outline operation on the sources through the document's
// history; the sources whose offset failed are taken out of the list.
class IKInnerOutlineRunner {
public:
    virtual ~IKInnerOutlineRunner() = default;
    virtual void run(std::vector<CKElement*>& sources, double compensation, int cornerOption) = 0;
};

// Interval compensation (modeless): the compensation and the mode, kept in
// the settings' "INNEROUTLINE" values, with the edit's history.
class CKInnerOutlineModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    CKInnerOutlineModel(CKSetting* setting, CKDoc* doc, IKInnerOutlineRunner* runner);
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }
    // The colour indexes the same-colour mode collects from the selection.
    static std::vector<int> selectedColours(CKDoc* doc);

    double m_dCompensation = 0.5;
    int m_iMode = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    // Apply; false when the dialog must stay open after a message.
    bool apply();

    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    IKInnerOutlineRunner* m_pRunner;
    CKEditHistories m_Histories{static_cast<int>(IDD_INNER_OUTLINE)};
};

// Marker conversion: the old and the new diameter.
class CKMarkerConvertModel : public platform::CDialogModel {
public:
    CKMarkerConvertModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    double m_dOldDiameter = 5.0;
    double m_dNewDiameter = 3.0;

protected:
    void onInitDialog() override { updateData(false); }
};

// The bitmap size of an engraving area, keeping the given aspect ratio.
class CKEngraveToBmpModel : public platform::CDialogModel {
public:
    CKEngraveToBmpModel(int x, int y);
    void doDataExchange(platform::CModelExchange& dx) override;
    int getX() const { return m_iX; }
    int getY() const { return m_iY; }

protected:
    void onInitDialog() override { updateData(false); }
    void onChange(int id) override;
    void onOK() override;

private:
    int m_iX;
    int m_iY;
    int m_iGivenX;
    int m_iGivenY;
    double m_dRatio;
    bool m_bUpdating = false;
};

// What the split dialog asks of the view.
class IKSplitView {
public:
    virtual ~IKSplitView() = default;
    virtual void previewSplitBorder() = 0;
    virtual void previewSplitMarkers() = 0;
    virtual void addSplitMarkers() = 0;
};

// The graph split: six values of the settings' "DIVIDEELEMENT" section.
class CKDivideModel : public platform::CDialogModel {
public:
    CKDivideModel(IKSplitView* view, CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;
    void onCancel() override;

private:
    void readIntoSettings();

    IKSplitView* m_pView;
    CKSetting* m_pSetting;
    int m_iHeight = 0, m_iWidth = 0, m_iDirection = 0, m_iMarkerSize = 0, m_iHMargin = 0, m_iVMargin = 0;
};

// What the profile dialog asks of the view: show the layers again after a
// colour was added to the palette.
class IKLayerDisplay {
public:
    virtual ~IKLayerDisplay() = default;
    virtual void refreshLayerDisplay() = 0;
};

// Profile creation: distance, corner connection, layer colour and flags;
// kept in registry values of the program's key and in the settings.
class CKGenerateFigureModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    CKGenerateFigureModel(CKSetting* setting, CKDoc* doc, IKLayerDisplay* display);
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }

    double m_dDistance = 5.0;
    int m_iConnection = 0;
    int m_iColorIndex = -1;
    int m_bKeepSource = 1;
    int m_bEnvelope = 0;
    int m_bOnlyOuter = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    void fillColours();

    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    IKLayerDisplay* m_pDisplay;
    CKEditHistories m_Histories{static_cast<int>(IDD_GENERATE_FIGURE)};
};
