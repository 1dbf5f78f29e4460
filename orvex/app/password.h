// CKPassWord: the settings password dialog (dialog 314) without its window.
// Writing parameters into a controller asks for it. The password is never
// kept in clear: the program folder's "code.key" holds a salted, iterated
// SHA-256 of it. A plain "code.txt" left by an older installation (its
// first line the password) is taken over once: its password is hashed into
// "code.key" and the plain file removed. The dialog also changes the
// password (the new one replaces the stored hash).
//
// Order of use: construct, preparePasswordFile (false: give up), runModal,
// then isPassed.
#pragma once

#include "platform/dialog_model.h"

inline constexpr UINT IDD_PASSWORD = 314;

class CKPassWord : public platform::CDialogModel {
public:
    static constexpr int ID_PASSWORD = 1706;
    static constexpr int ID_NEW = 1707;
    static constexpr int ID_CONFIRM = 1708;
    static constexpr int ID_CHANGE = 1577;

    CKPassWord();
    ~CKPassWord() override;

    // The store "code.key" in the program folder exists, or a legacy plain
    // "code.txt" was taken over into it: true. Otherwise the box "%1 does not
    // exist." with the path of "code.txt", and false.
    bool preparePasswordFile();
    bool isPassed() const { return m_bPassed; }

    // The store's path and the legacy file's path.
    static CString keyFilePath();
    static CString legacyFilePath();
    // Replaces the stored hash by one of `password` (a fresh salt).
    static bool storePassword(const CString& password);
    // Whether `password` matches the stored hash (false without a store).
    static bool checkPassword(const CString& password);

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;
    void onCancel() override;

private:
    void enableChange();
    void wipe();

    CString m_sPassword = L"0";
    CString m_sNew = L"0";
    CString m_sConfirm;
    int m_iChange = 0;
    bool m_bPassed = true;
};
