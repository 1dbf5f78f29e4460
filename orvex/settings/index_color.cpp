/*
 * Carries one cut layer to and from text and a binary archive, and makes the pens that draw it.
 * The text reader finds properties by name and accepts them in another order than writeText uses,
 * while the archive has no names and relies on order alone. In both forms the nested cut setting
 * reads and writes its own part. The pens are a cache derived from the colour, filled by getPen
 * and emptied by setColor and the destructor.
 */
#include "orvex/settings/index_color.h"

#include "platform/archive.h"
#include "shapecore/model/text_feeder.h"

#include <cstring>
#include <new>

IMPLEMENT_SERIAL(CKIndexColor, CObject, 1)

namespace {

// The reader works through the text form's helpers, which only classes with
// a text form may use.
class IndexColorReader : public IKTextable {
public:
    // Starts at the "(", so the class name must already have been taken from the feeder. A
    // property that is absent keeps its value, and an error part way leaves the ones read before
    // it in place.
    static int read(CKIndexColor& r, IKTextFeeder* f, char* err, IKClassFactory* factory)
    {
        static const char* const CLASS = "CKIndexColor";
        char tok[TOKEN_SIZE] = "";
        int rc = itCheckLP(CLASS, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        while (kind != TK_RP) {
            // The result is the position in this list, so the list and the cases of the switch
            // below must keep the same order.
            const int index =
                itParseName(CLASS, err, kind, tok, "m_Color,m_bCutIncluded,m_bDisplayIncluded,m_CutSetting");
            if (index < 0) {
                // The skip hands back the token that follows in kind, so the loop continues
                // without fetching another one.
                rc = itSkipUnknownProp(index, CLASS, f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            switch (index) {
            case 0:
                rc = itParseEquValInt(CLASS, f, tok, err, r.m_Color);
                break;
            case 1:
                rc = itParseEquValInt(CLASS, f, tok, err, r.m_bCutIncluded);
                break;
            case 2:
                rc = itParseEquValInt(CLASS, f, tok, err, r.m_bDisplayIncluded);
                break;
            default:
                rc = itCheckEqual(CLASS, f, tok, err);
                if (rc != PARSE_OK)
                    return rc;
                // The nested class name is consumed here, which leaves the feeder at the "(" where
                // the cut setting's own reader takes over.
                if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, "CKCutSetting") != 0) {
                    itReportError(err, CLASS, "Wrong value", tok);
                    return PARSE_SYNTAX_ERROR;
                }
                rc = r.m_CutSetting.fromText(f, err, factory);
                break;
            }
            if (rc != PARSE_OK)
                return rc;
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};

} // namespace

CKIndexColor::CKIndexColor() = default;

CKIndexColor::CKIndexColor(int color) : m_Color(color)
{
}

CKIndexColor::~CKIndexColor()
{
    dropPens();
}

// The pointers are cleared as well as deleted: getPen takes null to mean that a pen has to be
// made, and a second drop then does nothing.
void CKIndexColor::dropPens()
{
    delete m_pSolidPen;
    m_pSolidPen = nullptr;
    delete m_pDotPen;
    m_pDotPen = nullptr;
}

void CKIndexColor::setColor(int color)
{
    m_Color = color;
    dropPens();
}

CPen* CKIndexColor::getPen(bool dotted)
{
    // A reference to the member, so the new pen is stored in the record. When creation fails the
    // member goes back to null and the next request tries again.
    CPen*& pen = dotted ? m_pDotPen : m_pSolidPen;
    if (pen == nullptr) {
        pen = new (std::nothrow) CPen;
        if (pen != nullptr && !pen->CreatePen(dotted ? PS_DOT : PS_SOLID, 0, static_cast<COLORREF>(m_Color))) {
            delete pen;
            pen = nullptr;
        }
    }
    return pen;
}

void CKIndexColor::writeText(IKTextFeeder* f)
{
    f->writeFormat("CKIndexColor(m_Color=%d,m_bCutIncluded=%d,m_bDisplayIncluded=%d", m_Color, m_bCutIncluded,
                   m_bDisplayIncluded);
    f->write(",m_CutSetting=");
    m_CutSetting.writeText(f);
    f->write(")");
}

int CKIndexColor::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    return IndexColorReader::read(*this, f, errorBuffer, factory);
}

void CKIndexColor::Serialize(CArchive& ar)
{
    // The cut setting comes first in both directions. Changing this order, or that of the three
    // integers, would make existing archives read wrongly.
    m_CutSetting.Serialize(ar);
    if (ar.IsStoring())
        ar << m_Color << m_bCutIncluded << m_bDisplayIncluded;
    else
        ar >> m_Color >> m_bCutIncluded >> m_bDisplayIncluded;
}
