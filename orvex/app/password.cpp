// The settings password (see password.h).
#include "orvex/app/password.h"

#include "orvex/app/module_folder.h"
#include "orvex/res/string_table.h"
#include "platform/path_map.h"
#include "platform/sha256.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Rounds of the hash: enough to slow a guesser, quick for one check.
constexpr int ROUNDS = 20000;
constexpr const char* SCHEME = "sha256";

std::string utf8Of(const CString& text)
{
    return text.ToUtf8();
}

// Chains SHA-256: the first round hashes salt and password, each later one the previous raw digest
// followed by the salt, and the last digest is returned as 64 hex digits. This order is part of
// the stored format: changing it makes existing stores stop matching.
std::string stretch(const std::string& salt, const std::string& password, int rounds)
{
    platform::Sha256Digest d = platform::sha256(salt + password);
    std::string block(reinterpret_cast<const char*>(d.data()), d.size());
    for (int i = 1; i < rounds; ++i) {
        d = platform::sha256(block + salt);
        block.assign(reinterpret_cast<const char*>(d.data()), d.size());
    }
    return platform::toHex(d.data(), d.size());
}

std::string folderFile(const wchar_t* name)
{
    CString folder = getModuleFolder();
    if (!folder.IsEmpty() && folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    return platform::mapPath((folder + name).View());
}

// The characters are overwritten first, because clear alone only resets the length and leaves them
// in the buffer.
void wipeString(std::string& s)
{
    for (char& c : s)
        c = 0;
    s.clear();
}

void wipeText(CString& s)
{
    for (int i = 0; i < s.GetLength(); ++i)
        s.SetAt(i, L'\0');
    s.Empty();
}

// Reads the single line "sha256$rounds$salt$hash"; another scheme or a missing field makes it
// fail. On false the output values may be partly filled and must not be used.
bool readKey(std::string& salt, int& rounds, std::string& hash)
{
    std::ifstream in(folderFile(L"code.key"));
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    std::istringstream parts(line);
    std::string scheme, roundsText;
    if (!std::getline(parts, scheme, '$') || scheme != SCHEME || !std::getline(parts, roundsText, '$') ||
        !std::getline(parts, salt, '$') || !std::getline(parts, hash))
        return false;
    rounds = std::atoi(roundsText.c_str());
    // checkPassword indexes its own 64-digit result by the length of this hash, so no other length
    // may get through.
    return rounds > 0 && !salt.empty() && hash.size() == 64;
}

// Takes a plain legacy file over into the store; true when the store then
// exists.
bool migrateLegacy()
{
    const std::string legacy = folderFile(L"code.txt");
    std::ifstream in(legacy, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    // The file is read as binary, so a CR LF line end leaves its CR here; kept, it would become
    // part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Closed before the removal below, since Windows normally refuses to delete a file that is
    // still open this way.
    in.close();
    const CString password = CString::FromNarrow(line);
    wipeString(line);
    CString copy = password;
    const bool stored = CKPassWord::storePassword(copy);
    wipeText(copy);
    // The plain file goes only after the hash is stored, so a failed write leaves the password
    // there to be taken over next time.
    if (!stored)
        return false;
    std::error_code ec;
    std::filesystem::remove(legacy, ec);
    return true;
}

} // namespace

CKPassWord::CKPassWord() : platform::CDialogModel(IDD_PASSWORD)
{
    if (platform::ModelControl* edit = findControl(ID_PASSWORD))
        edit->password = true;
}

CKPassWord::~CKPassWord()
{
    wipe();
}

void CKPassWord::wipe()
{
    wipeText(m_sPassword);
    wipeText(m_sNew);
    wipeText(m_sConfirm);
    // The controls hold texts of their own besides the members, so they are cleared as well.
    for (int id : {ID_PASSWORD, ID_NEW, ID_CONFIRM})
        if (platform::ModelControl* c = findControl(id))
            wipeText(c->text);
}

CString CKPassWord::keyFilePath()
{
    return getModuleFolder() + L"code.key";
}

CString CKPassWord::legacyFilePath()
{
    CString folder = getModuleFolder();
    if (!folder.IsEmpty() && folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    return folder + LoadString(63663);
}

bool CKPassWord::storePassword(const CString& password)
{
    uint8_t raw[16];
    if (!platform::randomBytes(raw, sizeof raw))
        return false;
    const std::string salt = platform::toHex(raw, sizeof raw);
    std::string plain = utf8Of(password);
    const std::string hash = stretch(salt, plain, ROUNDS);
    wipeString(plain);
    const std::string path = folderFile(L"code.key");
    // The new line is written beside the store and then renamed over it, so a failed write leaves
    // the old hash in place.
    const std::string temporary = path + ".new";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before the
        // rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << SCHEME << '$' << ROUNDS << '$' << salt << '$' << hash << '\n';
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

bool CKPassWord::checkPassword(const CString& password)
{
    std::string salt, hash;
    int rounds = 0;
    if (!readKey(salt, rounds, hash))
        return false;
    std::string plain = utf8Of(password);
    // The rounds come from the file and not from ROUNDS, so a store written with another count
    // still checks.
    const std::string typed = stretch(salt, plain, rounds);
    wipeString(plain);
    // Compare every character, so the time says nothing about the match.
    unsigned diff = 0;
    for (size_t i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned>(hash[i] ^ typed[i]);
    return diff == 0;
}

bool CKPassWord::preparePasswordFile()
{
    std::error_code ec;
    // The takeover is tried only when "code.key" is not there, so a leftover legacy file does not
    // replace an existing store.
    if (std::filesystem::is_regular_file(folderFile(L"code.key"), ec) || migrateLegacy())
        return true;
    CString text;
    AfxFormatString1(text, 63469, legacyFilePath().GetString());
    messageBox(text, MB_OK);
    return false;
}

void CKPassWord::onInitDialog()
{
    updateData(false);
    enableChange();
}

void CKPassWord::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_PASSWORD, m_sPassword);
    dx.text(ID_NEW, m_sNew);
    dx.text(ID_CONFIRM, m_sConfirm);
    dx.check(ID_CHANGE, m_iChange);
}

void CKPassWord::enableChange()
{
    enable(ID_NEW, m_iChange != 0);
    enable(ID_CONFIRM, m_iChange != 0);
}

bool CKPassWord::onClick(int id)
{
    if (id != ID_CHANGE)
        return false;
    // Brings the check box into m_iChange, which enableChange reads.
    updateData(true);
    enableChange();
    return true;
}

void CKPassWord::onOK()
{
    if (!updateData(true))
        return;
    m_bPassed = true;
    if (!checkPassword(m_sPassword)) {
        messageBox(63664, MB_OK);
        m_bPassed = false;
        return;
    }
    if (m_iChange != 0) {
        // A run that changes the password ends with isPassed false, even when the dialog then
        // closes with IDOK. If the two entries differ, the dialog stays open.
        m_bPassed = false;
        if (m_sConfirm != m_sNew) {
            messageBox(63665, MB_OK);
            return;
        }
        storePassword(m_sNew);
    }
    wipe();
    endDialog(IDOK);
}

void CKPassWord::onCancel()
{
    m_bPassed = false;
    wipe();
    endDialog(IDCANCEL);
}
