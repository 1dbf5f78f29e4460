// CKTextModel: the "Text" dialog (104) in which the operator types a text
// and chooses its font (a TrueType face, a pair of single-line fonts, or a
// font file added for the dialog's life), size, spacing and layer colour.
// It edits a CKText the caller owns, shows a live preview, and remembers
// the last choices in the registry and the last text in
// "ini\Setting\FontText.ini".
#pragma once

#include "orvex/document/font_dialog_support.h"
#include "orvex/document/font_info.h"
#include "platform/dialog_model.h"

#include <memory>
#include <vector>

class CImageDC;
class CKDoc;
class CKSetting;
class CKText;

inline constexpr UINT IDD_TEXT = 104;

class CKTextModel : public platform::CDialogModel {
public:
    static constexpr int ID_TEXT = 1169;
    static constexpr int ID_WINDOWS = 1773;
    static constexpr int ID_SINGLE_LINE = 1774;
    static constexpr int ID_NEW_FONT = 1836;
    static constexpr int ID_FACES = 1184;
    static constexpr int ID_EN_FONTS = 1778;
    static constexpr int ID_CH_FONTS = 1188;
    static constexpr int ID_ADD = 1835;
    static constexpr int ID_ADDED_PATH = 1837;
    static constexpr int ID_SIZE = 1177;
    static constexpr int ID_SPACE = 1187;
    static constexpr int ID_ROW_SPACE = 1511;
    static constexpr int ID_BOLD = 1185;
    static constexpr int ID_ITALIC = 1186;
    static constexpr int ID_COLOUR = 1090;
    static constexpr int ID_MORE_COLOUR = 1176;
    static constexpr int ID_PREVIEW = 1510;

    enum FontKind { KIND_WINDOWS = 0, KIND_SINGLE_LINE = 1, KIND_NEW_FONT = 2 };

    // The preview's height and spacing in millimetres, its scale in pixels
    // per millimetre and its ground (0x00BBGGRR).
    static constexpr double PREVIEW_HEIGHT = 42.0;
    static constexpr double PREVIEW_SCALE = 0.8;
    static constexpr COLORREF PREVIEW_GROUND = 0x404040;

    // mode 1: a new text; 0: an existing one (a copy the caller owns).
    CKTextModel(CKDoc* doc, CKText* text, CKSetting* setting, int mode);
    ~CKTextModel() override;

    void doDataExchange(platform::CModelExchange& dx) override;

    // The preview frame's size in pixels (the window gives its own).
    void setPreviewSize(int width, int height);
    // The preview as last painted: the frame's size, null before the first.
    CImageDC* getPreviewImage() const { return m_pPreview.get(); }
    CKText* getPreviewText() const { return m_pPreviewText.get(); }
    const CKFontInfo& getWorkingFont() const { return m_FontInfo; }
    const CString& getAddedFace() const { return m_sAddedFace; }
    const std::vector<CString>& getFaces() const { return m_Faces; }
    const std::vector<CString>& getEnFonts() const { return m_EnFonts; }
    const std::vector<CString>& getChFonts() const { return m_ChFonts; }

    // "ini\Setting\FontText.ini" of the program folder.
    static CString fontTextIniPath();

    CString m_sText;
    int m_iKind = KIND_WINDOWS;
    double m_dHeight = 72.0;
    double m_dSpace = 0.0;
    double m_dRowSpace = 10.0;
    int m_bBold = 0;
    int m_bItalic = 0;

protected:
    void onInitDialog() override;
    void onChange(int id) override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void enableForKind();
    // Reads the controls into the working description and the edited text;
    // with saving, also the registry and (always) "FontText.ini".
    void applyControls(bool save);
    void saveRegistry();
    void rebuildPreview();
    void paintPreview();
    void addFontFile();

    CKDoc* m_pDoc;
    CKText* m_pText;
    CKSetting* m_pSetting;
    int m_iMode;
    CKFontInfo m_FontInfo;
    std::vector<CString> m_Faces;
    std::vector<CString> m_EnFonts;
    std::vector<CString> m_ChFonts;
    int m_iFace = 0;
    int m_iEn = 0;
    int m_iCh = 0;
    int m_iColour = 0;
    CString m_sAddedPath;
    CString m_sAddedFace;
    font_dialogs::CKAddedFontFile m_AddedFile;
    std::unique_ptr<CKText> m_pPreviewText;
    std::unique_ptr<CImageDC> m_pPreview;
    int m_iPreviewWidth = 360;
    int m_iPreviewHeight = 120;
    bool m_bCutting = false;
};
