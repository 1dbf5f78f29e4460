// CKPassWord: the settings password dialog (dialog 314) without its window.
// Writing parameters into a controller asks for it. The password file
// "code.txt" in the program folder holds, on its first line,
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (PBKDF2-HMAC-SHA256, salt and hash in
// hex), never the password itself. A first line of any other form is a
// password in clear left by an older installation: it is compared once and,
// when it matches, replaced by its hashed form. A file that exists but cannot
// be read, whose hashed line is malformed, or whose first line is empty or
// blank matches nothing (the last is told with how to restore the default).
// The dialog also changes the password; a change that cannot be written
// keeps the old file and says so.
//
// Order of use: construct, preparePasswordFile (false: give up), runModal,
// then isPassed.
#pragma once

#include "platform/dialog_model.h"

#include <cstdint>
#include <string>

inline constexpr UINT IDD_PASSWORD = 314;

class CKPassWord : public platform::CDialogModel {
public:
    static constexpr int ID_PASSWORD = 1706;
    static constexpr int ID_NEW = 1707;
    static constexpr int ID_CONFIRM = 1708;
    static constexpr int ID_CHANGE = 1577;

    CKPassWord();
    ~CKPassWord() override;

    // The password file exists: true. Otherwise the box "%1 does not
    // exist." with its path, and false.
    bool preparePasswordFile();
    bool isPassed() const { return m_bPassed; }

    static constexpr const char* SCHEME = "pbkdf2-sha256";
    static constexpr uint32_t ITERATIONS = 200000;

    // The password file's path ("code.txt" in the program folder).
    static CString passwordFilePath();
    // The file's first line for `password`: its hashed form with a fresh
    // random salt; empty when no random bytes could be had.
    static std::string hashedLine(const CString& password);
    // Replaces the password file by one holding the hashed form of
    // `password` (mode 0600, written beside it and renamed over it). False,
    // with errno set, when it cannot be written; the old file then stays.
    static bool storePassword(const CString& password);
    // Whether `password` matches the password file (false when the file is
    // missing, unreadable or malformed, or its first line is empty or
    // blank). A matching clear legacy line is replaced by its hashed form.
    static bool checkPassword(const CString& password);
    // The same, telling a file whose first line is empty or blank (no
    // password at all, so nothing matches) from a password that differs.
    enum class Check { Match, Mismatch, NoPassword };
    static Check checkPasswordFile(const CString& password);
    // Whether `password` matches a line of the hashed form (false for a
    // malformed line); compared in constant time.
    static bool matchesHashedLine(const std::string& line, const CString& password);
    // A program folder without a password file gets the one shipped beside
    // the programs (its first line, of the hashed form, private to the
    // owner), so that the guarded commands work from the first start with
    // the default password the README names, until the dialog changes it.
    // False when nothing was installed: the folder has its file already,
    // none is shipped, the shipped line is not of the hashed form, or the
    // file cannot be written.
    static bool installShippedFile();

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
