/*
 * Turns motion steps (motor, output bit, composite) and the library that holds them into bracketed
 * text and back, and clones them. A step writes its class name, nests the base record under PRD
 * and adds its own fields; a composite nests a whole step list. On reading, each step class hands
 * its property names and a callback to one shared loop, and the result code of a failed read is
 * passed up to the caller. The class factory makes steps by name, and lists read from text are
 * then filtered to hold steps only.
 */
#include "orvex/settings/motion_ctrl.h"

#include "orvex/settings/record_text.h"
#include "shapecore/model/text_feeder.h"

#include <cstring>

namespace {

// The default names: the words for motor control, control bit and
// combination.
const wchar_t* const MOTOR_NAME = L"\u7535\u673A\u63A7\u5236";
const wchar_t* const IO_NAME = L"\u63A7\u5236\u4F4D";
const wchar_t* const COMP_NAME = L"\u7EC4\u5408";

// Moves every entry of `from` to the end of `to`.
void appendAll(CKObList& from, CKObList& to)
{
    POSITION pos = from.GetHeadPosition();
    while (pos != nullptr)
        to.AddTail(from.GetNext(pos));
    // RemoveAll drops the pointers without deleting the steps, which `to` now holds; DeleteAll
    // here would leave `to` with dangling entries.
    from.RemoveAll();
}

} // namespace

// ------------------------------------------------------------ the base record

void CKMotionCtrl::writeText(IKTextFeeder* f)
{
    // The kind is not written, because the class name around this record already tells it.
    f->writeFormat("CKMotionCtrl(m_iIndex=%d,m_sName=", m_iIndex);
    // Whole, however long: a name is never cut to fit one token.
    writeTextString(f, m_sName);
    f->write(")");
}

// Reads "(", then properties up to ")". The caller's callback gets the position of the name within
// `names`, so the order of that string and the callback's index tests must change together. In
// "PRD,m_iBits,m_bHighValue", for instance, m_bHighValue arrives as 2. The callback must consume
// the "=" and the whole value, and the first code other than PARSE_OK ends the read, with
// properties stored so far left in place.
template <class ReadProperty>
int CKMotionCtrl::readProperties(const char* className, const char* names, IKTextFeeder* f, char* err,
                                 ReadProperty readProperty)
{
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    while (kind != TK_RP) {
        const int index = itParseName(className, err, kind, tok, names);
        if (index < 0) {
            // The skip has to leave the token after the unknown property in `kind`, since the loop
            // goes straight back to its test without reading another.
            rc = itSkipUnknownProp(index, className, f, tok, err, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        rc = readProperty(index, tok);
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
    return PARSE_OK;
}

int CKMotionCtrl::fromText(IKTextFeeder* f, char* err, IKClassFactory*)
{
    const char* const CLASS = "CKMotionCtrl";
    return readProperties(CLASS, "PRD,m_iIndex,m_sName,m_iMotionType", f, err, [&](int index, char* tok) {
        int ignored = 0;
        switch (index) {
        // The base record has no parent to read, so the word after "PRD=" is consumed and dropped.
        case 0: {
            const int rc = itCheckEqual(CLASS, f, tok, err);
            if (rc != PARSE_OK)
                return rc;
            if (itGetToken(f, tok) != TK_WORD) {
                itReportError(err, CLASS, "Wrong value", tok);
                return static_cast<int>(PARSE_SYNTAX_ERROR);
            }
            return static_cast<int>(PARSE_OK);
        }
        case 1:
            return itParseEquValInt(CLASS, f, tok, err, m_iIndex);
        case 2:
            return readTextString(CLASS, f, tok, err, m_sName);
        default:
            // The kind is the step's class; a number in the text is read
            // and dropped.
            return itParseEquValInt(CLASS, f, tok, err, ignored);
        }
    });
}

// Handles "PRD=" for the motor and output-bit steps. The word after it decides what follows:
// "CKMotionCtrl" is followed by a base record, which is read into this same object, while any
// other word is accepted and nothing more is consumed.
int CKMotionCtrl::readPrd(const char* className, IKTextFeeder* f, char* tok, char* err, IKClassFactory* factory)
{
    const int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    if (itGetToken(f, tok) != TK_WORD) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    // The qualified call runs the base reader on this object; a virtual call could land in the
    // derived fromText, which expects other properties.
    if (std::strcmp(tok, "CKMotionCtrl") == 0)
        return CKMotionCtrl::fromText(f, err, factory);
    return PARSE_OK;
}

// ------------------------------------------------------------ motor step

CKMotionCtrlMotor::CKMotionCtrlMotor() : CKMotionCtrl(TYPE_MOTOR, MOTOR_NAME)
{
}

CKMotionCtrl* CKMotionCtrlMotor::clone() const
{
    // The members are plain values, so the copy constructor is enough; the composite, which holds
    // pointers, needs its own way.
    return new CKMotionCtrlMotor(*this);
}

void CKMotionCtrlMotor::writeText(IKTextFeeder* f)
{
    f->write("CKMotionCtrlMotor(PRD=");
    // Qualified, because a plain writeText would call this method again without end.
    CKMotionCtrl::writeText(f);
    // Distances keep three decimals, so 12.3456 comes back as 12.346. Speed and acceleration are
    // unsigned but printed as signed numbers: 4294967295 is written as -1.
    f->writeFormat(",m_bChooseXZ=%d,m_bChooseX=%d,m_bChooseYU=%d,m_bChooseY=%d,m_dDistanceXZ=%.3f,"
                   "m_dDistanceYU=%.3f,m_uiSpeed=%d,m_uiAccel=%d,m_bLight=%d)",
                   m_bChooseXZ ? 1 : 0, m_bChooseX ? 1 : 0, m_bChooseYU ? 1 : 0, m_bChooseY ? 1 : 0, m_dDistanceXZ,
                   m_dDistanceYU, static_cast<int32_t>(m_uiSpeed), static_cast<int32_t>(m_uiAccel),
                   m_bLight ? 1 : 0);
}

int CKMotionCtrlMotor::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    const char* const CLASS = "CKMotionCtrlMotor";
    return readProperties(
        CLASS, "PRD,m_bChooseXZ,m_bChooseX,m_bChooseYU,m_bChooseY,m_dDistanceXZ,m_dDistanceYU,m_uiSpeed,m_uiAccel,m_bLight",
        f, err, [&](int index, char* tok) {
            if (index == 0)
                return readPrd(CLASS, f, tok, err, factory);
            if (index == 5 || index == 6)
                return itParseEquValDouble(CLASS, f, tok, err, index == 5 ? m_dDistanceXZ : m_dDistanceYU);
            // Parsed into a local first, so a value that does not read leaves its member
            // unchanged.
            int value = 0;
            const int rc = itParseEquValInt(CLASS, f, tok, err, value);
            if (rc != PARSE_OK)
                return rc;
            // The slots follow the name list, with index 3 reaching m_bChooseYU; the null at 0 is
            // a filler, since PRD has returned above. After 5 and 6 took the decimal path, only 9
            // is left for the last branch.
            bool* const flags[] = {nullptr, &m_bChooseXZ, &m_bChooseX, &m_bChooseYU, &m_bChooseY};
            if (index <= 4)
                *flags[index] = value != 0;
            else if (index == 7)
                m_uiSpeed = static_cast<UINT>(value);
            else if (index == 8)
                m_uiAccel = static_cast<UINT>(value);
            else
                m_bLight = value != 0;
            return rc;
        });
}

// ------------------------------------------------------------ output-bit step

CKMotionCtrlIO::CKMotionCtrlIO() : CKMotionCtrl(TYPE_IO, IO_NAME)
{
}

CKMotionCtrl* CKMotionCtrlIO::clone() const
{
    return new CKMotionCtrlIO(*this);
}

void CKMotionCtrlIO::writeText(IKTextFeeder* f)
{
    f->write("CKMotionCtrlIO(PRD=");
    CKMotionCtrl::writeText(f);
    // The time is unsigned and printed through a signed cast, which the reader reverses when it
    // stores the value as a DWORD.
    f->writeFormat(",m_iBits=%d,m_bHighValue=%d,m_bDelay=%d,m_dwTimeMS=%d,m_bDelayBefore=%d)", m_iBits,
                   m_bHighValue ? 1 : 0, m_bDelay ? 1 : 0, static_cast<int32_t>(m_dwTimeMS), m_bDelayBefore ? 1 : 0);
}

int CKMotionCtrlIO::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    const char* const CLASS = "CKMotionCtrlIO";
    return readProperties(CLASS, "PRD,m_iBits,m_bHighValue,m_bDelay,m_dwTimeMS,m_bDelayBefore", f, err,
                          [&](int index, char* tok) {
                              if (index == 0)
                                  return readPrd(CLASS, f, tok, err, factory);
                              int value = 0;
                              const int rc = itParseEquValInt(CLASS, f, tok, err, value);
                              if (rc != PARSE_OK)
                                  return rc;
                              switch (index) {
                              case 1:
                                  m_iBits = value;
                                  break;
                              case 2:
                                  m_bHighValue = value != 0;
                                  break;
                              case 3:
                                  m_bDelay = value != 0;
                                  break;
                              case 4:
                                  m_dwTimeMS = static_cast<DWORD>(value);
                                  break;
                              // Only index 5 gets here: 0 has returned above, and unknown names do
                              // not reach the callback.
                              default:
                                  m_bDelayBefore = value != 0;
                                  break;
                              }
                              return rc;
                          });
}

// ------------------------------------------------------------ composite step

CKMotionCtrlComp::CKMotionCtrlComp() : CKMotionCtrl(TYPE_COMP, COMP_NAME), m_CtrlList(10)
{
}

CKMotionCtrl* CKMotionCtrlComp::clone() const
{
    // The list holds pointers, so the steps are cloned one by one and the copy shares none with
    // the original. Nested composites are copied in depth, as each step's own clone is called. The
    // constructor sets the kind; a member added to the class must be copied here by hand.
    auto* copy = new CKMotionCtrlComp;
    copy->m_iIndex = m_iIndex;
    copy->m_sName = m_sName;
    motionctrl::cloneSteps(m_CtrlList, copy->m_CtrlList);
    return copy;
}

void CKMotionCtrlComp::writeText(IKTextFeeder* f)
{
    f->write("CKMotionCtrlComp(PRD=");
    CKMotionCtrl::writeText(f);
    f->write(",m_CtrlList=");
    m_CtrlList.writeText(f);
    f->write(")");
}

int CKMotionCtrlComp::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    const char* const CLASS = "CKMotionCtrlComp";
    // The index is ignored, as the word after "=" alone tells a base record from a list.
    return readProperties(CLASS, "PRD,m_CtrlList", f, err, [&](int, char* tok) {
        // Both properties take a word that decides what follows.
        int rc = itCheckEqual(CLASS, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD) {
            itReportError(err, CLASS, "Wrong value", tok);
            return static_cast<int>(PARSE_SYNTAX_ERROR);
        }
        if (std::strcmp(tok, "CKMotionCtrl") == 0)
            return CKMotionCtrl::fromText(f, err, factory);
        if (std::strcmp(tok, "CKObList") == 0) {
            // Read into a temporary list, so that foreign objects are filtered out before they can
            // join the composite's steps. The steps that did read are kept even when rc reports a
            // failure. They are appended, so a second m_CtrlList adds to the first instead of
            // replacing it.
            CKObList read(10);
            rc = read.fromText(f, err, factory);
            motionctrl::keepStepsOnly(read);
            appendAll(read, m_CtrlList);
            return rc;
        }
        return static_cast<int>(PARSE_OK);
    });
}

// ------------------------------------------------------------ factory

void* CKMotionCtrlClassFactory::create(const CString& name)
{
    // The base factory goes first, so a name it knows is not looked up below.
    if (void* made = CKBaseClassFactory::create(name))
        return made;
    // Held as CObject* so that the void* returned carries a CObject address; a caller must cast it
    // back to that type before going on to a step class. An unknown name gives null.
    CObject* step = nullptr;
    if (name == L"CKMotionCtrlComp")
        step = new CKMotionCtrlComp;
    else if (name == L"CKMotionCtrlMotor")
        step = new CKMotionCtrlMotor;
    else if (name == L"CKMotionCtrlIO")
        step = new CKMotionCtrlIO;
    return step;
}

// ------------------------------------------------------------ list helpers

namespace motionctrl {

// The factory also makes the base factory's classes, so a list read from text can hold objects
// that are not steps.
void keepStepsOnly(CKObList& list)
{
    list.DeleteIfNot<CKMotionCtrl>();
}

// Appends to the target without clearing it and keeps the order. Entries that are null or no steps
// are passed over, and the caller takes over the clones.
void cloneSteps(const CKObList& source, CKObList& target)
{
    POSITION pos = source.GetHeadPosition();
    while (pos != nullptr) {
        if (auto* step = dynamic_cast<const CKMotionCtrl*>(source.GetNext(pos)))
            target.AddTail(step->clone());
    }
}

// Replaces the list's content, unlike the composite's reader, which appends. The filter runs on
// failure too, so what remains beside an error code is still steps only.
int readStepList(CKObList& list, IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    list.DeleteAll();
    const int rc = list.fromText(f, err, factory);
    keepStepsOnly(list);
    return rc;
}

} // namespace motionctrl

// ------------------------------------------------------------ library

namespace {

// The library's reader works through the text form's helpers.
class ManagerReader : public IKTextable {
public:
    static int read(CKObList& steps, IKTextFeeder* f, char* err, IKClassFactory* factory)
    {
        const char* const CLASS = "CKMotionCtrlManager";
        char tok[TOKEN_SIZE] = "";
        // The library reads its own class name here, while the step readers start at the "(" after
        // it. Another word is refused before `steps` is touched, and no error text is reported for
        // it.
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, CLASS) != 0)
            return PARSE_UNKNOWN_PROPERTY;
        int rc = itCheckLP(CLASS, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        while (kind != TK_RP) {
            const int index = itParseName(CLASS, err, kind, tok, "m_sourceList");
            if (index < 0) {
                rc = itSkipUnknownProp(index, CLASS, f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            rc = itCheckEqual(CLASS, f, tok, err);
            if (rc != PARSE_OK)
                return rc;
            // The word naming the list's class must be consumed here, since the list's reader
            // starts after it; its spelling is not compared.
            if (itGetToken(f, tok) != TK_WORD) {
                itReportError(err, CLASS, "Wrong value", tok);
                return PARSE_SYNTAX_ERROR;
            }
            // A list that does not read whole fails the library's read: the
            // steps after the damage would otherwise be lost without a word.
            rc = motionctrl::readStepList(steps, f, err, factory);
            if (rc != PARSE_OK)
                return rc;
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};

} // namespace

// The prototype list gets one default step of each kind, while the source list starts empty; only
// the source list is written and read as text.
CKMotionCtrlManager::CKMotionCtrlManager() : m_sourceList(10), m_prototypeList(10)
{
    m_prototypeList.AddTail(new CKMotionCtrlMotor);
    m_prototypeList.AddTail(new CKMotionCtrlIO);
    m_prototypeList.AddTail(new CKMotionCtrlComp);
}

void CKMotionCtrlManager::writeText(IKTextFeeder* f)
{
    f->write("CKMotionCtrlManager(");
    // An empty library is written as "CKMotionCtrlManager()", which the reader accepts as a record
    // without properties.
    if (!m_sourceList.IsEmpty()) {
        f->write("m_sourceList=");
        m_sourceList.writeText(f);
    }
    f->write(")");
}

int CKMotionCtrlManager::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    return ManagerReader::read(m_sourceList, f, err, factory);
}
