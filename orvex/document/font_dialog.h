// CKFontModel: the "Font" dialog (105) that edits a font description in
// place for the numbering label: a TrueType face or one single-line font
// file, size, spacing, bold, italic and colour. It keeps its own list of
// single-line font files (registry subkey "ShxFont", and the profile
// section "KelmFont"), which "Add Font..." extends.
#pragma once

#include "platform/dialog_model.h"

#include <vector>

class CAppProfile;
class CKDoc;
class CKFontInfo;

inline constexpr UINT IDD_FONT = 105;

class CKFontModel : public platform::CDialogModel {
public:
    static constexpr int ID_SIZE = 1177;
    static constexpr int ID_SPACE = 1187;
    static constexpr int ID_TYPE = 1183;
    static constexpr int ID_SINGLE_LINE = 1188;
    static constexpr int ID_BOLD = 1185;
    static constexpr int ID_ITALIC = 1186;
    static constexpr int ID_COLOUR = 1090;
    static constexpr int ID_MORE_COLOUR = 1176;

    // mode non-zero: the font of a new label, whose description OK also
    // saves to the registry. The profile (may be null) names more
    // single-line fonts in section "KelmFont".
    CKFontModel(CKDoc* doc, CKFontInfo* fontInfo, int mode, CAppProfile* profile = nullptr);

    void doDataExchange(platform::CModelExchange& dx) override;

    const std::vector<CString>& getTrueTypeFaces() const { return m_Faces; }
    const std::vector<CString>& getShxFiles() const { return m_ShxFiles; }

    double m_dSize = 72.0;
    double m_dSpace = 0.0;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bSingleLine = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onFocus(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    // Shows the list of the current kind with its selection.
    void fillTypeList();
    // "Add Font...": true when a font was chosen (added or found).
    bool addShxFont();
    // Copies the values into the description and saves them.
    void applyAndSave();

    CKDoc* m_pDoc;
    CKFontInfo* m_pFontInfo;
    int m_iMode;
    CAppProfile* m_pProfile;
    std::vector<CString> m_Faces;
    std::vector<CString> m_ShxFiles;
    int m_iFace = 0;
    int m_iShx = 0;
    int m_iColour = 0;
};
