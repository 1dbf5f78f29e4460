#include "orvex/settings/text_table_file.h"

#include "orvex/settings/settings_write.h"

#include <cmath>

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
    // Written beside and renamed over: a write that fails leaves the file
    // as it was.
    return rebuildSettingsFile(file, [&](const CString& fresh) {
        CStdioFile f;
        if (!f.Open(fresh, CFile::modeCreate | CFile::modeWrite | CFile::typeText))
            return false;
        try {
            for (const CString& text : texts)
                f.WriteString(text.GetString());
            f.Close();
            return true;
        } catch (CException* e) {
            e->Delete();
            f.Abort();
            return false;
        }
    });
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
