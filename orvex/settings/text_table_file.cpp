#include "orvex/settings/text_table_file.h"

#include "orvex/settings/settings_write.h"
#include "platform/codepage.h"

#include <cmath>
#include <string>

namespace {

// The leading decimal number of a text; false when it starts with none.
bool readDecimal(const CString& text, double& value)
{
    const wchar_t* begin = text.GetString();
    const wchar_t* end = begin;
    const double v = platform::parseDouble(begin, &end);
    if (end == begin || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

bool readTextLines(const wchar_t* file, std::vector<CString>& lines)
{
    CStdioFile f;
    if (file == nullptr || !f.Open(file, CFile::modeRead | CFile::typeText))
        return false;
    std::vector<CString> read;
    try {
        CString line;
        while (f.ReadString(line)) {
            line.TrimRight(L"\r");
            read.push_back(line);
        }
    } catch (CException* e) {
        e->Delete();
    }
    f.Abort();
    lines = std::move(read);
    return true;
}

bool writeTextLines(const wchar_t* file, const std::vector<CString>& texts)
{
    if (file == nullptr)
        return false;
    // The bytes a text-mode file would hold (the system's code page, "\n"
    // as CR LF), built whole and then replacing the file: a write that
    // fails leaves it as it was, one that would not change it does not
    // touch it.
    std::string bytes;
    for (const CString& text : texts) {
        for (char c : platform::toNarrow(text.GetString())) {
            if (c == '\n')
                bytes.push_back('\r');
            bytes.push_back(c);
        }
    }
    return replaceSettingsFile(file, bytes);
}

bool readTabPair(const CString& line, double& first, double& second)
{
    const int tab = line.Find(L'\t');
    if (tab <= 0 || tab + 1 >= line.GetLength())
        return false;
    double a = 0.0;
    double b = 0.0;
    if (!readDecimal(line.Left(tab), a) || !readDecimal(line.Mid(tab + 1), b))
        return false;
    first = a;
    second = b;
    return true;
}
