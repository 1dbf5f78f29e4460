// The document text: writer and reader of CKDoc.
#include <cstring>

#include "orvex/document/document.h"
#include "orvex/document/load_progress.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

namespace {

constexpr const char* kDocName = "CKDoc";
constexpr const char* kDocProperties = "verMajor,verMinor,modelPath,colorPalette,engravingPalette,bitmapPalette,root";

enum DocProperty {
    PROP_VER_MAJOR,
    PROP_VER_MINOR,
    PROP_MODEL_PATH,
    PROP_COLOR_PALETTE,
    PROP_ENGRAVING_PALETTE,
    PROP_BITMAP_PALETTE,
    PROP_ROOT,
};

// The class word each object property must carry.
const char* classWordOf(int property)
{
    switch (property) {
    case PROP_COLOR_PALETTE: return "CKColorPalette";
    case PROP_ENGRAVING_PALETTE: return "CKEngravingPalette";
    case PROP_BITMAP_PALETTE: return "CKBmpPalette";
    case PROP_ROOT: return "CKRootCompound";
    default: return "";
    }
}

} // namespace

void CKDoc::writeText(IKTextFeeder* f)
{
    f->writeFormat("verMajor=%d,verMinor=%d,colorPalette=", VERSION_MAJOR, VERSION_MINOR);
    m_ColorPalette.writeText(f);
    f->write(",engravingPalette=");
    m_pEngravingPalette->writeText(f);
    f->write(",bitmapPalette=");
    m_pBmpPalette->writeText(f);
    // A document whose root was never made (nothing drawn) has no root
    // property; reading it back gives no root.
    if (m_pRootCompound != nullptr) {
        f->write(",root=");
        m_pRootCompound->writeText(f);
    }
}

namespace {

// A token kind of our own: a character that starts no token where a
// property name (or the end) must come. The tokenizer answers such a
// character as the end of the text, which would stop a damaged document
// quietly after whatever came before.
constexpr int TK_STRAY = -1;

} // namespace

int CKDoc::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    char tok[TOKEN_SIZE] = "";
    // The next property name, the end, or a stray character.
    auto nextToken = [&]() -> int {
        itSkipWhenSpace(f);
        const char c = f->getChar();
        if (c == 0 && f->isEnd())
            return TK_END;
        f->putbackChar(c);
        const int kind = itGetToken(f, tok);
        return kind == TK_END ? TK_STRAY : kind;
    };
    // The step after a property: one optional comma.
    auto nextAfterProperty = [&]() -> int {
        int kind = nextToken();
        if (kind == TK_COMMA)
            kind = nextToken();
        return kind;
    };

    int major = 0;
    int minor = 0;
    int kind = nextToken();
    while (kind != TK_END) {
        const int property = itParseName(kDocName, err, kind, tok, kDocProperties);
        if (property == PARSE_UNKNOWN_PROPERTY) {
            const int r = itSkipEquAnyVal(kDocName, f, tok, err);
            if (r < 0)
                return r;
            kind = nextAfterProperty();
            continue;
        }
        if (property < 0)
            return property;

        int r = PARSE_OK;
        switch (property) {
        case PROP_VER_MAJOR:
        case PROP_VER_MINOR: {
            int value = 0;
            r = itParseEquValInt(kDocName, f, tok, err, value);
            if (r < 0)
                return r;
            (property == PROP_VER_MAJOR ? major : minor) = value;
            // Nested readers see the version of the text being read.
            f->setVersion(major, minor);
            break;
        }
        case PROP_MODEL_PATH:
            r = itParseEquValString(kDocName, f, tok, err, m_sModelPath);
            if (r < 0)
                return r;
            break;
        default: {
            r = itCheckEqual(kDocName, f, tok, err);
            if (r < 0)
                return r;
            if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, classWordOf(property)) != 0) {
                itReportError(err, kDocName, "Wrong value", tok);
                return PARSE_SYNTAX_ERROR;
            }
            if (property == PROP_COLOR_PALETTE) {
                r = m_ColorPalette.fromText(f, err, factory);
            } else if (property == PROP_ENGRAVING_PALETTE) {
                r = m_pEngravingPalette->fromText(f, err, factory);
            } else if (property == PROP_BITMAP_PALETTE) {
                r = m_pBmpPalette->fromText(f, err, factory);
            } else {
                // A second root replaces the first rather than leaking it.
                deleteRootCompound();
                m_pRootCompound = new CKRootCompound;
                r = m_pRootCompound->fromText(f, err, factory);
            }
            // A nested reader that failed has stopped inside its own text;
            // reading on would take the rest of it for document properties.
            if (r < 0)
                return r;
            break;
        }
        }
        kind = nextAfterProperty();
        if (m_pProgress != nullptr)
            m_pProgress->stepIt();
    }
    return PARSE_OK;
}
