/*
 * Gives one extra job step its texts and its output: a label for lists, a storable one-line text
 * with its reader, and the RD library calls that append the step to a job. Each of these branches
 * on m_iType, and a type outside the three kinds adds no values, reads none and writes nothing to
 * the job. toText and fromText depend on each other: the names in the text are for people, while
 * the reader goes by position, so the order of the values must be changed in both together.
 * isValidName protects this by keeping the separators out of the name.
 */
#include "orvex/settings/extend_op.h"

#include "rdcam/rdcam.h"
#include "shapecore/model/transformer.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/ini_values.h"

bool CKExtendOp::isValidName(const CString& name)
{
    // A name "a,b=1" would be written as "(name=a,b=1,type=0": the reader would take "a" as the
    // name and the 1 after "b=" as the type, shifting the values that follow. An empty name
    // passes.
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        if (c == L',' || c == L'=' || c == L'(' || c == L')' || c == L'\r' || c == L'\n')
            return false;
    }
    return true;
}

bool CKExtendOp::setName(const CString& name)
{
    if (!isValidName(name))
        return false;
    m_sName = name;
    return true;
}

CString CKExtendOp::getKindName() const
{
    switch (m_iType) {
    case KIND_OUTPUT:
        return LoadString(218);
    case KIND_DELAY:
        return LoadString(216);
    case KIND_AXIS_MOVE:
        return LoadString(217);
    default:
        return CString();
    }
}

CString CKExtendOp::getDisplayText() const
{
    if (!m_sName.IsEmpty())
        return m_sName;
    CString text;
    switch (m_iType) {
    case KIND_OUTPUT:
        // Port 1 set high gives "1-H".
        text.Format(L"%d-%s", m_iWritePort, m_iWritePortHighPulse != 0 ? L"H" : L"L");
        break;
    case KIND_DELAY:
        text.Format(L"%dms", m_iDelay);
        break;
    case KIND_AXIS_MOVE: {
        const wchar_t* const letters[] = {L"X", L"Y", L"Z", L"U"};
        // An index outside 0 to 3 gives an empty letter instead of reading past the array. The
        // dash in the format is a separator, not a sign: X with 100 mm gives "X-100.0mm".
        const wchar_t* letter = m_iAxisIndex >= 0 && m_iAxisIndex < 4 ? letters[m_iAxisIndex] : L"";
        text.Format(L"%s-%.1fmm", letter, m_dAxisMoveDist);
        break;
    }
    default:
        break;
    }
    return text;
}

CString CKExtendOp::toText() const
{
    CString text;
    text.Format(L"(name=%s,type=%d", m_sName.GetString(), m_iType);
    switch (m_iType) {
    case KIND_OUTPUT:
        text.AppendFormat(L",writePort=%d,writePortHighPulse=%d", m_iWritePort, m_iWritePortHighPulse);
        break;
    case KIND_DELAY:
        text.AppendFormat(L",delay=%d", m_iDelay);
        break;
    case KIND_AXIS_MOVE:
        // Three decimals are kept, so a distance of 0.0004 is stored as 0.000 and comes back as 0.
        text.AppendFormat(L",axisIndex=%d,axisMoveDist=%.3f,axisMoveSpeed=%.3f,autoaxisMove=%d,autoaxisMoveReverse=%d",
                          m_iAxisIndex, m_dAxisMoveDist, m_dAxisMoveSpeed, m_bAutoAxisMove, m_bAutoAxisMoveReverse);
        break;
    default:
        break;
    }
    // The last value has no comma after it, so this bracket is what ends it for the reader:
    // "(name=wait,type=1,delay=100)".
    text += L")";
    return text;
}

namespace {

// Hands out the values of a text form by position: each is the text after
// the next "=" up to the first "," after it (or, with no "," left, the
// first ")"); reading goes on after that ",". A number that holds none
// ("abc", "") is not taken: it is noted by its name (the text before the
// "=") and the value keeps what it held.
class PositionalValues {
public:
    explicit PositionalValues(const CString& text) : m_text(text.GetString()) {}

    bool next(std::wstring& value)
    {
        const size_t eq = m_text.find(L'=', m_pos);
        if (eq == std::wstring::npos) {
            m_pos = m_text.size();
            return false;
        }
        // Searching backwards from the "=" finds the separator before the name, the "(" for the
        // first value and a comma for later ones. The name is kept only for reporting; it is not
        // compared with an expected one.
        const size_t nameAt = m_text.find_last_of(L",(", eq);
        m_name = m_text.substr(nameAt == std::wstring::npos ? 0 : nameAt + 1,
                               eq - (nameAt == std::wstring::npos ? 0 : nameAt + 1));
        const size_t comma = m_text.find(L',', eq + 1);
        if (comma != std::wstring::npos) {
            value = m_text.substr(eq + 1, comma - eq - 1);
            m_pos = comma + 1;
        } else {
            // The last value. Moving the position to the end makes the following call find no "="
            // and return false. If the ")" is absent too, the rest of the text is the value.
            const size_t rp = m_text.find(L')', eq + 1);
            value = m_text.substr(eq + 1, rp == std::wstring::npos ? std::wstring::npos : rp - eq - 1);
            m_pos = m_text.size();
        }
        return true;
    }
    // False means only that the text has run out. A value without a number still returns true, so
    // a chain of reads joined by && goes on to the next position instead of stopping at it.
    bool nextInt(int& out)
    {
        std::wstring v;
        if (!next(v))
            return false;
        if (holdsNumber(v))
            out = iniPlainInt(v.c_str());
        return true;
    }
    bool nextDouble(double& out)
    {
        std::wstring v;
        if (!next(v))
            return false;
        if (holdsNumber(v))
            out = iniPlainDecimal(v.c_str());
        return true;
    }
    const CString& unread() const { return m_unread; }

private:
    bool holdsNumber(const std::wstring& v)
    {
        if (iniHoldsNumber(v.c_str()))
            return true;
        m_unread += (m_unread.IsEmpty() ? L"" : L", ") + CString(m_name.c_str());
        return false;
    }

    std::wstring m_text;
    size_t m_pos = 0;
    std::wstring m_name;
    CString m_unread;
};

} // namespace

// Values are stored as they are met, so a text that ends early changes the fields it reached and
// leaves the others. A text without "=" changes nothing. "(name=wait,type=1,delay=abc)" sets the
// name and the type, keeps the held delay and reports "delay".
void CKExtendOp::fromText(const CString& text, CString* unread)
{
    PositionalValues values(text);
    // Called on each way out, so the caller's string is always replaced, with an empty one when no
    // value was noted.
    const auto done = [&] {
        if (unread != nullptr)
            *unread = values.unread();
    };
    std::wstring name;
    if (!values.next(name))
        return done();
    m_sName = name.c_str();
    // The type must be known before the rest, because it decides what the following positions
    // mean. If it holds no number, the type already held makes that choice.
    if (!values.nextInt(m_iType))
        return done();
    switch (m_iType) {
    case KIND_OUTPUT:
        (void)(values.nextInt(m_iWritePort) && values.nextInt(m_iWritePortHighPulse));
        break;
    case KIND_DELAY:
        values.nextInt(m_iDelay);
        break;
    case KIND_AXIS_MOVE:
        (void)(values.nextInt(m_iAxisIndex) && values.nextDouble(m_dAxisMoveDist) && values.nextDouble(m_dAxisMoveSpeed) &&
            values.nextInt(m_bAutoAxisMove) && values.nextInt(m_bAutoAxisMoveReverse));
        break;
    default:
        break;
    }
    done();
}

bool CKExtendOp::writeToRdJob(CKPoint& position, const CKTransformer& jobTransformer, double autoDistance,
                              CString* failedCall) const
{
    // Turns a library status into a bool and notes the call that failed. Callers stop at the first
    // failure, so failedCall names that one; on success it is left untouched.
    auto ok = [failedCall](RD_STATUS status, const wchar_t* call) {
        if (status == RD_OK)
            return true;
        if (failedCall != nullptr)
            *failedCall = call;
        return false;
    };
    // With an automatic distance of 300 and the reverse flag set, d is -300 and the distance field
    // plays no part.
    double d = m_dAxisMoveDist;
    if (m_bAutoAxisMove != 0)
        d = m_bAutoAxisMoveReverse != 0 ? -autoDistance : autoDistance;
    switch (m_iType) {
    case KIND_OUTPUT: {
        if (!ok(RD_wAddDelay(300000), L"RD_wAddDelay"))
            return false;
        // Port 1 puts its level in the first argument; any other port number puts it in the
        // second. The remaining arguments are 0.
        const RD_STATUS s = m_iWritePort == 1 ? RD_wEnExIO(m_iWritePortHighPulse, 0, 0, 0)
                                              : RD_wEnExIO(0, m_iWritePortHighPulse, 0, 0);
        return ok(s, L"RD_wEnExIO") && ok(RD_wAddDelay(300000), L"RD_wAddDelay");
    }
    case KIND_DELAY:
        // The field is in milliseconds and the library delay in microseconds: 100 becomes 100000,
        // just as 300000 elsewhere here is 300 ms.
        return ok(RD_wAddDelay(m_iDelay * 1000), L"RD_wAddDelay");
    case KIND_AXIS_MOVE:
        if (!ok(RD_wAddDelay(300000), L"RD_wAddDelay"))
            return false;
        if (m_iAxisIndex == 0 || m_iAxisIndex == 1) {
            // Speeds are held in mm/min and passed in mm/s: 6000 becomes 100.
            if (!ok(RD_wSetForceEngVel(m_dAxisMoveSpeed / 60.0), L"RD_wSetForceEngVel"))
                return false;
            if (m_iAxisIndex == 0)
                position.x += d;
            else
                position.y += d;
            // The copy is transformed, not the position itself. The position has to stay in
            // drawing coordinates, or the next operation would start from a point already
            // transformed and transform it again.
            CKPoint q = position;
            jobTransformer.transform(q);
            if (!ok(RD_wLineTo(q.x, q.y), L"RD_wLineTo"))
                return false;
        } else if (m_iAxisIndex == 2 || m_iAxisIndex == 3) {
            // The library's axis number is one above the index, so Z (2) is passed as 3 and U (3)
            // as 4. These moves leave the drawing position alone.
            if (!ok(RD_wSetAxisVel(m_dAxisMoveSpeed / 60.0), L"RD_wSetAxisVel") ||
                !ok(RD_wAxisMove(static_cast<short>(m_iAxisIndex + 1), d, 0.0, 2), L"RD_wAxisMove"))
                return false;
        }
        return ok(RD_wAddDelay(300000), L"RD_wAddDelay");
    default:
        return true;
    }
}
