// The settings password (see password.h).
#include "orvex/settings/password.h"

#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/module_folder.h"
#include "platform/atomic_file.h"
#include "platform/path_map.h"
#include "platform/sha256.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Iteration counts a file may name: at least one, and few enough that a
// tampered file cannot make a check run for hours.
constexpr unsigned long MAX_ITERATIONS = 10000000;
constexpr size_t SALT_BYTES = 16;
constexpr size_t HASH_BYTES = 32;

std::string filePath()
{
    CString folder = getModuleFolder();
    if (!folder.IsEmpty() && folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    return platform::mapPath((folder + LoadString(IDS_PASSWORD_FILE)).View());
}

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

// The hashed line's fields; false when the line is not in that form.
bool parseHashed(const std::string& line, uint32_t& iterations, std::vector<uint8_t>& salt,
                 std::vector<uint8_t>& hash)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find('$', from);
        fields.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    if (fields.size() != 4 || fields[0] != CKPassWord::SCHEME || fields[1].empty() || fields[1].size() > 9 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long count = std::stoul(fields[1]);
    if (count < 1 || count > MAX_ITERATIONS)
        return false;
    iterations = static_cast<uint32_t>(count);
    return platform::fromHex(fields[2], salt) && !salt.empty() && platform::fromHex(fields[3], hash) &&
           hash.size() == HASH_BYTES;
}

bool isHashedForm(const std::string& line)
{
    return line.rfind(std::string(CKPassWord::SCHEME) + "$", 0) == 0;
}

} // namespace

CKPassWord::CKPassWord() : platform::CDialogModel(IDD_PASSWORD)
{
    // The password, the new one and its confirmation are shown masked.
    for (int id : {ID_PASSWORD, ID_NEW, ID_CONFIRM})
        if (platform::ModelControl* edit = findControl(id))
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
    for (int id : {ID_PASSWORD, ID_NEW, ID_CONFIRM})
        if (platform::ModelControl* c = findControl(id))
            wipeText(c->text);
}

CString CKPassWord::passwordFilePath()
{
    CString folder = getModuleFolder();
    if (!folder.IsEmpty() && folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    return folder + LoadString(IDS_PASSWORD_FILE);
}

std::string CKPassWord::hashedLine(const CString& password)
{
    uint8_t salt[SALT_BYTES];
    if (!platform::randomBytes(salt, sizeof salt))
        return {};
    std::string plain = password.ToUtf8();
    std::vector<uint8_t> hash =
        platform::pbkdf2Sha256(plain, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt), ITERATIONS,
                               HASH_BYTES);
    wipeString(plain);
    return std::string(SCHEME) + "$" + std::to_string(ITERATIONS) + "$" + platform::toHex(salt, sizeof salt) + "$" +
           platform::toHex(hash.data(), hash.size());
}

bool CKPassWord::storePassword(const CString& password)
{
    const std::string line = hashedLine(password);
    if (line.empty()) {
        errno = EIO;
        return false;
    }
    return platform::replaceFile(filePath(), line + "\n", 0600);
}

bool CKPassWord::matchesHashedLine(const std::string& line, const CString& password)
{
    uint32_t iterations = 0;
    std::vector<uint8_t> salt, hash;
    if (!parseHashed(line, iterations, salt, hash))
        return false;
    std::string plain = password.ToUtf8();
    const std::vector<uint8_t> typed = platform::pbkdf2Sha256(
        plain, std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()), iterations, HASH_BYTES);
    wipeString(plain);
    return platform::equalBytes(typed.data(), hash.data(), HASH_BYTES);
}

bool CKPassWord::checkPassword(const CString& password)
{
    return checkPasswordFile(password) == Check::Match;
}

CKPassWord::Check CKPassWord::checkPasswordFile(const CString& password)
{
    std::string bytes;
    if (!platform::readWholeFile(filePath(), bytes))
        return Check::Mismatch;
    std::string line = bytes.substr(0, bytes.find('\n'));
    wipeString(bytes);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty or blank first line (an emptied file, or one holding only a
    // line end) is no password: it matches nothing, the empty password
    // included, and is never replaced by a hashed form.
    if (line.find_first_not_of(" \t\r\v\f") == std::string::npos) {
        wipeString(line);
        return Check::NoPassword;
    }
    std::string plain = password.ToUtf8();
    bool match = false;
    if (isHashedForm(line)) {
        match = matchesHashedLine(line, password);
    } else {
        // A clear password from an older installation, in the system's code
        // page. Comparing digests keeps the time independent of the text.
        CString legacy = CString::FromNarrow(line);
        std::string stored = legacy.ToUtf8();
        wipeText(legacy);
        const platform::Sha256Digest a = platform::sha256(stored);
        const platform::Sha256Digest b = platform::sha256(plain);
        wipeString(stored);
        match = platform::equalBytes(a.data(), b.data(), a.size());
        // Replaced at once by its hashed form; should that fail the clear
        // file stays and is upgraded on the next check.
        if (match)
            storePassword(password);
    }
    wipeString(line);
    wipeString(plain);
    return match ? Check::Match : Check::Mismatch;
}

bool CKPassWord::installShippedFile()
{
    const CString name = passwordFilePath();
    const std::string own = platform::mapPath(name.View());
    std::error_code ec;
    if (std::filesystem::exists(own, ec))
        return false;
    // A file missing from the program folder is read from beside the
    // programs.
    const std::string shipped = platform::mapPathForRead(name.View());
    std::string bytes;
    if (shipped == own || !platform::readWholeFile(shipped, bytes))
        return false;
    std::string line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    uint32_t iterations = 0;
    std::vector<uint8_t> salt, hash;
    if (!parseHashed(line, iterations, salt, hash))
        return false;
    return platform::replaceFile(own, line + "\n", 0600);
}

bool CKPassWord::preparePasswordFile()
{
    std::error_code ec;
    if (std::filesystem::exists(filePath(), ec))
        return true;
    CString text;
    AfxFormatString1(text, IDS_PATH_NOT_EXIST, passwordFilePath().GetString());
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
    updateData(true);
    enableChange();
    return true;
}

void CKPassWord::onOK()
{
    if (!updateData(true))
        return;
    m_bPassed = true;
    const Check check = checkPasswordFile(m_sPassword);
    if (check == Check::NoPassword) {
        // Told apart from a wrong password: no text can pass, and the
        // operator learns how to get the default back.
        CString text;
        AfxFormatString1(text, IDS_PASSWORD_EMPTY, CString::FromUtf8(filePath().c_str()).GetString());
        messageBox(text, MB_OK);
        m_bPassed = false;
        return;
    }
    if (check != Check::Match) {
        messageBox(IDS_PASSWORD_ERROR, MB_OK);
        m_bPassed = false;
        return;
    }
    if (m_iChange != 0) {
        m_bPassed = false;
        if (m_sConfirm != m_sNew) {
            messageBox(IDS_PASSWORD_MISMATCH, MB_OK);
            return;
        }
        if (!storePassword(m_sNew)) {
            CString text;
            AfxFormatString1(text, IDS_PASSWORD_NOT_SAVED, CString::FromNarrow(std::strerror(errno)).GetString());
            messageBox(text, MB_OK);
            return;
        }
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
