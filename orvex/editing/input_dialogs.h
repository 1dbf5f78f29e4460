// The models of the frame, grid and input dialogs: the localization frame's
// sizes and layer, the view's grid settings, and the three general input
// dialogs asking for a bridge width, an integer or a line of text. Their
// windows (ui/) only mirror these models.
#pragma once

#include "platform/dialog_model.h"

class CKColorPalette;
class CKDiePosition;
class CKDoc;
class CKSetting;

// Dialog templates.
inline constexpr UINT IDD_INPUT_STRING = 154;
inline constexpr UINT IDD_INPUT_INTEGER = 160;
inline constexpr UINT IDD_GRID = 171;
inline constexpr UINT IDD_DIE_POSITION = 247;
inline constexpr UINT IDD_BRIDGE_INPUT = 337;

// The caption of an input dialog: the given one, or the application's title
// (string 128) when it is empty.
CString inputDialogCaption(const CString& caption);

// One line of text (edit 1087, no validation). In masked mode the edit shows
// no text, and takeText clears the text as it hands it over, so a password
// lives no longer than needed.
class CKInputStringModel : public platform::CDialogModel {
public:
    CKInputStringModel(const CString& caption, const CString& prompt, bool masked = false);
    ~CKInputStringModel() override;

    CString getTextValue() const { return m_sText; }
    void setTextValue(const CString& text) { m_sText = text; }
    // The text entered; in masked mode the text is cleared once read.
    CString takeText();
    bool isMasked() const { return m_bMasked; }
    void doDataExchange(platform::CModelExchange& dx) override;
    const CString& getPrompt() const { return m_sPrompt; }

protected:
    // A dialog of its own template that holds the prompt (1086) and the
    // edit (1087) among other controls.
    CKInputStringModel(UINT templateId, const CString& caption, const CString& prompt, bool masked);
    void onInitDialog() override;

private:
    void clear();

    CString m_sPrompt;
    CString m_sText;
    bool m_bMasked;
};

// An integer between a lowest and a highest value (edit 1087).
class CKInputIntegerModel : public platform::CDialogModel {
public:
    CKInputIntegerModel(const CString& caption, const CString& prompt, int lowest, int highest);
    int getValue() const { return m_iValue; }
    void setValue(int value) { m_iValue = value; }
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;

private:
    CString m_sPrompt;
    int m_iValue = 0;
    int m_iLowest;
    int m_iHighest;
};

// The bridge width, mm, 0 to 50 (edit 1802).
class CKBridgeInputModel : public platform::CDialogModel {
public:
    CKBridgeInputModel(const CString& caption, const CString& prompt);
    double getWidth() const { return m_dWidth; }
    void setWidth(double width) { m_dWidth = width; }
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;

private:
    CString m_sPrompt;
    double m_dWidth = 1.0;
};

// The view's grid: gaps, style, show, snap and snap corner, loaded from the
// settings (with the corrections of out-of-range values) and written back
// on OK.
class CKGridModel : public platform::CDialogModel {
public:
    explicit CKGridModel(CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iGapX = 10;
    int m_iGapY = 10;
    int m_iStyle = 0;
    int m_iShow = 0;
    int m_iSnap = 0;
    int m_iSnapCorner = 0;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKSetting* m_pSetting;
};

// The localization frame: nine sizes in mm and the cut layer, checked in a
// fixed order on OK and written into the frame.
class CKDiePositionModel : public platform::CDialogModel {
public:
    CKDiePositionModel(CKDiePosition* frame, int newFrame, CKDoc* doc);
    void doDataExchange(platform::CModelExchange& dx) override;
    int getLayerIndex() const { return m_iLayerIndex; }

    double m_dWidth = 0, m_dHeight = 0, m_dPinholeWidth = 0, m_dPinholeHeight = 0;
    double m_dSidePinholeToSide = 0, m_dSidePinholeToBottom = 0;
    double m_dBottomPinholeToSide = 0, m_dBottomPinholeToBottom = 0;
    double m_dBridgeSize = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void fillLayers();

    CKDiePosition* m_pFrame;
    int m_iNewFrame;
    CKDoc* m_pDoc;
    int m_iLayerIndex = -1;
};
