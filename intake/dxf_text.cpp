// TEXT entities: one line of text drawn with the project's single-line shape
// fonts, placed on its insertion point and turned about it.
#include "intake/dxf_reader.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "intake/text_outline.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

namespace {

int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// The text with every "\U+XXXX" escape turned into its character.
std::wstring unescape(std::wstring text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound asks for all seven characters of the escape, so one cut off at the end of the
        // text is copied as plain characters.
        if (text[i] == L'\\' && i + 6 < text.size() && (text[i + 1] == L'U' || text[i + 1] == L'u') &&
            text[i + 2] == L'+') {
            int code = 0;
            bool hex = true;
            for (size_t k = 0; k < 4 && hex; ++k) {
                const int d = hexDigit(text[i + 3 + k]);
                hex = d >= 0;
                code = code * 16 + d;
            }
            // "\U+00B0" gives code 0xB0, and the 6 added here plus the loop's own ++i step over
            // its seven characters. After a bad digit the code is dropped and only the backslash
            // is copied below, so what follows it is scanned afresh.
            if (hex) {
                out.push_back(static_cast<wchar_t>(code));
                i += 6;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::string CKDxfParser::textBytes(std::string_view raw, bool utf8)
{
    const bool escaped = raw.find("\\U+") != std::string_view::npos || raw.find("\\u+") != std::string_view::npos;
    // Narrow text without escapes goes back byte for byte, with no trip through wide characters.
    if (!utf8 && !escaped)
        return std::string(raw);
    std::wstring wide = utf8 ? platform::fromUtf8(raw) : platform::fromNarrow(raw);
    if (escaped)
        wide = unescape(std::move(wide));
    return platform::toNarrow(wide);
}

void CKDxfParser::readText(CKCompound* target)
{
    Attributes a;
    double x = 0.0, y = 0.0, z = 0.0;
    double height = 10.0;
    double rotation = 0.0;
    std::string_view text;
    // Code 0 opens the next entity, so the loop stops on it without reading its value.
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 10: x = m_in.valueDouble(); break;
        case 20: y = m_in.valueDouble(); break;
        case 30: z = m_in.valueDouble(); break;
        case 40: {
            // ".5" reads as 0.5: leading dots become "0.".
            std::string_view v = m_in.valueTrimmed();
            if (!v.empty() && v[0] == '.') {
                while (!v.empty() && v[0] == '.')
                    v.remove_prefix(1);
                height = CKDxfLineReader::toDouble("0." + std::string(v));
            } else {
                height = m_in.valueDouble();
            }
            break;
        }
        // Only a view is kept: the bytes behind it must stay in place while the later lines are
        // read, until textBytes copies them. A repeated code 1 replaces the earlier text.
        case 1: text = CKDxfLineReader::trimRight(m_in.valueLine()); break;
        case 50: rotation = m_in.valueDouble(); break;
        default: a.take(m_in); break;
        }
    }
    fold(x, y, z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(height) || !std::isfinite(rotation) ||
        !(height > 0.0))
        return tally(CKDxfReadCounts::TEXT, CKDxfReadCounts::BAD_DATA);
    const std::string bytes = textBytes(text, m_bUnicodeText);
    if (bytes.empty())
        return tally(CKDxfReadCounts::TEXT, CKDxfReadCounts::DEGENERATE);

    CKFontInfo info;
    setImportShapeFonts(info);
    info.m_dFontHeight = height;
    info.m_dFontSpace = 0.3 * height;
    info.m_iColorIndex = colorIndex(resolveColorNumber(a));
    std::unique_ptr<CKCompound> outline;
    {
        CKTextOutliner outliner(&info);
        outline.reset(outliner.outlineText(bytes));
    }
    // A null outline is put down to the fonts, an empty one to the text itself, and the two are
    // tallied under different reasons.
    if (outline == nullptr) {
        reportMissingFonts(info);
        return tally(CKDxfReadCounts::TEXT, CKDxfReadCounts::NO_FONT);
    }
    if (outline->isEmpty())
        return tally(CKDxfReadCounts::TEXT, CKDxfReadCounts::DEGENERATE);
    // Layout v grows downward: the text stands above its insertion point.
    CKTransformer place(1.0, 0.0, x, 0.0, -1.0, y);
    // The layout point (u, v) goes to (x + u, y - v), so the layout's origin lands on the
    // insertion point. This has to come before the turn, which is made about (x, y).
    outline->transform(&place);
    if (rotation != 0.0) {
        const double r = rotation / 360.0 * CKMathUtil::TWO_PI;
        const double c = std::cos(r);
        const double s = std::sin(r);
        // The offsets hold (x, y) fixed. At 90 degrees c = 0 and s = 1, so (x + 1, y) goes to (x,
        // y + 1): a counter-clockwise turn with y upward.
        CKTransformer turn(c, -s, x - x * c + y * s, s, c, y - x * s - y * c);
        outline->transform(&turn);
    }
    target->addChildElement(outline.release());
    tally(CKDxfReadCounts::TEXT, -1);
}

void CKDxfParser::reportMissingFonts(const CKFontInfo& info)
{
    if (m_bFontsReported)
        return;
    // Set before the box is shown, so that further texts failing the same way are only tallied.
    m_bFontsReported = true;
    CString missing;
    for (const CString& file : {info.m_sFontFaceNameEN, info.m_sFontFaceNameCH}) {
        std::error_code ec;
        // With the error_code form a failed lookup counts as a missing file instead of throwing.
        // If both files are found, the list stays empty and the message says "damaged".
        if (file.IsEmpty() || !std::filesystem::is_regular_file(CFile::SystemPath(file.GetString()), ec)) {
            if (!missing.IsEmpty())
                missing += L", ";
            missing += file.IsEmpty() ? CString(L"(no font folder)") : file;
        }
    }
    CString message;
    message.Format(L"The font files for the texts of this drawing cannot be loaded (%s); the texts were left out.",
                   missing.IsEmpty() ? L"damaged" : missing.GetString());
    AfxMessageBox(message.GetString(), MB_OK);
}
