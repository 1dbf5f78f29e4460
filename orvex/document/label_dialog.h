// CKJumpFileLabelModel: the "Insert Number" dialog (256) that fills a
// numbering label: company, date, number, separator and font. For a new
// label it proposes the remembered company and separator, today's date and
// the number after the last one used, kept in the registry subkey
// "JumpFileLabe" of the program's key.
#pragma once

#include "orvex/document/font_info.h"
#include "platform/dialog_model.h"

class CAppProfile;
class CKDoc;
class CKJumpFileLabel;

inline constexpr UINT IDD_JUMP_FILE_LABEL = 256;

class CKJumpFileLabelModel : public platform::CDialogModel {
public:
    static constexpr int ID_COMPANY = 1089;
    static constexpr int ID_DATE = 1099;
    static constexpr int ID_NUMBER = 1198;
    static constexpr int ID_USE_SEPARATOR = 1411;
    static constexpr int ID_SEPARATOR = 1290;
    static constexpr int ID_FONT = 1401;

    // mode non-zero: a new label. The document's palette gives the colours;
    // the profile (may be null) is handed to the font dialog.
    CKJumpFileLabelModel(CKJumpFileLabel* label, int mode, CKDoc* doc, CAppProfile* profile = nullptr);

    void doDataExchange(platform::CModelExchange& dx) override;
    const CKFontInfo& getWorkingFont() const { return m_FontInfo; }

    // The number after a remembered one, counted on its digits so that any
    // length works; the width is kept while it suffices ("0099" -> "0100",
    // "000" -> "001", "9" -> "10"); an empty number stays empty.
    static CString nextNumber(const CString& number);
    // Today's date as yyyymmdd.
    static CString todayText();

    CString m_sCompany;
    CString m_sDate;
    CString m_sNumber;
    CString m_sSeparator;
    int m_bUseSeparator = 0;

protected:
    void onInitDialog() override;
    void onChange(int id) override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void enableOK();
    void readRemembered();
    void writeRemembered();

    CKJumpFileLabel* m_pLabel;
    int m_iMode;
    CKDoc* m_pDoc;
    CAppProfile* m_pProfile;
    CKFontInfo m_FontInfo;
    bool m_bFiltering = false;
};
