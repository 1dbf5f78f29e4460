/*
 * Keeps three lists of layers looked up by colour or index: cutting, engraving and bitmap. A new
 * colour is added at the tail with a copy of the matching default settings, so existing indexes
 * stay valid. Construction, reset and reading all put a white layer into a list left empty, so
 * that index 0 exists. The text readers of the three share readPalette, which also removes entries
 * of a foreign class, because the lookups cast without checking.
 */
#include "orvex/document/palettes.h"

#include <cstring>

#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/archive.h"
#include "shapecore/model/text_feeder.h"

namespace {

// The settings store's default records, or the records' own defaults when
// no store is set.
const CKCutSetting& defaultCutSetting()
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const CKCutSetting fallback;
    CKSetting* setting = getAppSetting();
    return setting != nullptr ? *setting->getDefaultCutSetting() : fallback;
}

const CKEngraveSetting& defaultEngraveSetting()
{
    static const CKEngraveSetting fallback;
    CKSetting* setting = getAppSetting();
    return setting != nullptr ? *setting->getDefaultEngraveSetting() : fallback;
}

// Bitmap layers use the same record type as engraving layers but start from a default of their
// own.
const CKEngraveSetting& defaultBmpSetting()
{
    static const CKEngraveSetting fallback;
    CKSetting* setting = getAppSetting();
    return setting != nullptr ? *setting->getDefaultBitmapSetting() : fallback;
}

template <class Entry>
Entry* entryAt(CKObList* list, int index)
{
    // Answers null outside the list, and each caller decides what that means. The cast below is
    // unchecked and relies on the list holding only Entry objects.
    if (index < 0 || index >= list->GetCount())
        return nullptr;
    return static_cast<Entry*>(list->GetAt(list->FindIndex(index)));
}

// The reader shared by the three palettes: "(", properties until ")", the
// first of `names` being the entry list read as a CKObList; any other known
// property is refused with -12. The entries are replaced (even when the read
// then fails); a list holding anything but Entry keeps its entries only.
// `refill` gives the white layer back to a palette left empty.
template <class Entry, class Refill>
int readPalette(const char* className, const char* names, CKObList* list, IKTextFeeder* f, char* err,
                IKClassFactory* factory, Refill refill)
{
    // Makes the parsing helpers of IKTextable callable from this free function.
    struct Access : IKTextable {
        using IKTextable::itCheckEqual;
        using IKTextable::itCheckLP;
        using IKTextable::itGetToken;
        using IKTextable::itGetTokenSkipComma;
        using IKTextable::itParseName;
        using IKTextable::itReportError;
        using IKTextable::itSkipUnknownProp;
    };
    // The old layers go before anything is parsed, so each way out from here on has to refill an
    // empty list.
    list->DeleteAll();
    int result = IKTextable::PARSE_OK;
    char tok[IKTextable::TOKEN_SIZE] = "";
    if ((result = Access::itCheckLP(className, f, tok, err)) < 0) {
        refill();
        return result;
    }
    int kind = Access::itGetToken(f, tok);
    while (kind != IKTextable::TK_RP) {
        // The result is the position within names, so 0 is the entry list and negative values are
        // errors.
        int property = Access::itParseName(className, err, kind, tok, names);
        if (property == IKTextable::PARSE_UNKNOWN_PROPERTY) {
            // kind is handed over with the token, and the loop goes straight back to testing it
            // without reading another token here.
            result = Access::itSkipUnknownProp(property, className, f, tok, err, kind);
            if (result < 0)
                break;
            continue;
        }
        if (property < 0) {
            result = property;
            break;
        }
        if (property != 0) {
            Access::itReportError(err, className, "Wrong property name", tok);
            result = IKTextable::PARSE_UNKNOWN_PROPERTY;
            break;
        }
        if ((result = Access::itCheckEqual(className, f, tok, err)) < 0)
            break;
        // The list's class name is consumed here, and list->fromText continues after it.
        if (Access::itGetToken(f, tok) != IKTextable::TK_WORD || std::strcmp(tok, "CKObList") != 0) {
            Access::itReportError(err, className, "Wrong value", tok);
            result = IKTextable::PARSE_SYNTAX_ERROR;
            break;
        }
        list->DeleteAll();  // a repeated list replaces the earlier one
        const int listResult = list->fromText(f, err, factory);
        // Runs before listResult is examined, so the entries of a list that broke off halfway are
        // filtered too.
        list->template DeleteIfNot<Entry>();
        if (list->IsEmpty())
            refill();
        if (listResult < 0) {
            result = listResult;
            break;
        }
        kind = Access::itGetTokenSkipComma(f, tok);
    }
    // Catches the ways out that never reached a list: "()" reads without error and still ends with
    // the white layer.
    if (list->IsEmpty())
        refill();
    return result;
}

} // namespace

// ---------------------------------------------------------- CKColorPalette

IMPLEMENT_SERIAL(CKColorPalette, CKTextableObj, 1)

CKColorPalette::CKColorPalette() : m_IndexColorList(10)
{
    findOrAddColor(WHITE);
}

CKColorPalette::~CKColorPalette() = default;

int CKColorPalette::findColor(COLORREF rgb)
{
    // index moves in step with pos, and the first match wins if two layers share a colour.
    int index = 0;
    for (POSITION pos = m_IndexColorList.GetHeadPosition(); pos != nullptr; ++index) {
        if (static_cast<COLORREF>(static_cast<CKIndexColor*>(m_IndexColorList.GetNext(pos))->getColor()) == rgb)
            return index;
    }
    return -1;
}

int CKColorPalette::findOrAddColor(COLORREF rgb)
{
    const int found = findColor(rgb);
    if (found >= 0)
        return found;
    auto* layer = new CKIndexColor(static_cast<int>(rgb));
    // Copied, so later changes to this layer do not touch the store's default record.
    layer->m_CutSetting.copyFrom(defaultCutSetting());
    m_IndexColorList.AddTail(layer);
    // The layer went to the tail, so its index is the count less one: the first colour added after
    // white gets 1.
    return getCount() - 1;
}

// An index without a layer answers white here, whereas the two palettes below throw for an index
// past the end.
COLORREF CKColorPalette::getColor(int index)
{
    CKIndexColor* layer = getIndexColor(index);
    return layer != nullptr ? static_cast<COLORREF>(layer->getColor()) : WHITE;
}

CKIndexColor* CKColorPalette::getIndexColor(int index)
{
    return entryAt<CKIndexColor>(&m_IndexColorList, index);
}

// Does not look for the colour elsewhere, so two layers can end up alike; findColor then answers
// the lower index.
bool CKColorPalette::setColor(int index, COLORREF rgb)
{
    CKIndexColor* layer = getIndexColor(index);
    if (layer == nullptr)
        return false;
    layer->setColor(static_cast<int>(rgb));
    return true;
}

CPen* CKColorPalette::getPen(int index, bool dotted)
{
    CKIndexColor* layer = getIndexColor(index);
    return layer != nullptr ? layer->getPen(dotted) : nullptr;
}

bool CKColorPalette::isLayerDisplayed(int index)
{
    CKIndexColor* layer = getIndexColor(index);
    // An index without a layer counts as displayed, so elements on it do not vanish.
    return layer == nullptr || layer->m_bDisplayIncluded != 0;
}

void CKColorPalette::reset()
{
    m_IndexColorList.DeleteAll();
    findOrAddColor(WHITE);
    // Only layer 0 is left, so an older current index could point past the end.
    m_iCurrentIndex = 0;
}

void CKColorPalette::Serialize(CArchive& ar)
{
    // Cleared first, so the loaded layers replace the present ones. Storing leaves the list as it
    // is.
    if (ar.IsLoading())
        m_IndexColorList.DeleteAll();
    try {
        m_IndexColorList.Serialize(ar);
    } catch (CException*) {
        // A load that fails before its first layer still leaves a usable palette; the exception
        // then goes on to the caller.
        if (ar.IsLoading() && m_IndexColorList.IsEmpty())
            findOrAddColor(WHITE);
        throw;
    }
    if (ar.IsLoading()) {
        // An archive can bring in objects of other classes, which getIndexColor would cast
        // wrongly.
        m_IndexColorList.DeleteIfNot<CKIndexColor>();
        if (m_IndexColorList.IsEmpty())
            findOrAddColor(WHITE);
    }
}

void CKColorPalette::writeText(IKTextFeeder* f)
{
    // The property name must match the one fromText passes to readPalette, or written palettes
    // could not be read back.
    f->write("CKColorPalette(m_IndexColorList=");
    m_IndexColorList.writeText(f);
    f->write(")");
}

int CKColorPalette::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    return readPalette<CKIndexColor>("CKColorPalette", "m_IndexColorList", &m_IndexColorList, f, err, factory,
                                     [this] { findOrAddColor(WHITE); });
}

// ------------------------------------------------------ CKEngravingPalette

CKEngravingPalette::CKEngravingPalette() : m_pEngraveSettingList(new CKObList(10))
{
    findOrAddColor(CKColorPalette::WHITE);
}

CKEngravingPalette::~CKEngravingPalette()
{
    delete m_pEngraveSettingList;
}

// i stays below the count, so getColor cannot throw here.
int CKEngravingPalette::findColor(COLORREF rgb)
{
    const int count = getCount();
    for (int i = 0; i < count; ++i) {
        if (getColor(i) == rgb)
            return i;
    }
    return -1;
}

int CKEngravingPalette::findOrAddColor(COLORREF rgb)
{
    const int found = findColor(rgb);
    if (found >= 0)
        return found;
    auto* layer = new CKEngraveSetting(defaultEngraveSetting());
    // Set after the copy, which brings the default record's own colour with it.
    layer->setColor(static_cast<int>(rgb));
    m_pEngraveSettingList->AddTail(layer);
    return getCount() - 1;
}

// A negative index means white, but one past the end throws: with a single layer, -1 answers white
// and 1 throws.
COLORREF CKEngravingPalette::getColor(int index)
{
    if (index < 0)
        return CKColorPalette::WHITE;
    CKEngraveSetting* layer = entryAt<CKEngraveSetting>(m_pEngraveSettingList, index);
    if (layer == nullptr)
        AfxThrowInvalidArgException();
    return static_cast<COLORREF>(layer->getColor());
}

CKEngraveSetting* CKEngravingPalette::getEngraveSetting(int index)
{
    // A negative index falls back to layer 0, so the caller gets a real record to work with. The
    // result is never null.
    CKEngraveSetting* layer = entryAt<CKEngraveSetting>(m_pEngraveSettingList, index < 0 ? 0 : index);
    if (layer == nullptr)
        AfxThrowInvalidArgException();
    return layer;
}

void CKEngravingPalette::reset()
{
    m_pEngraveSettingList->DeleteAll();
    findOrAddColor(CKColorPalette::WHITE);
}

void CKEngravingPalette::writeText(IKTextFeeder* f)
{
    f->write("CKEngravingPalette(m_EngraveSettingList=");
    m_pEngraveSettingList->writeText(f);
    f->write(")");
}

int CKEngravingPalette::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    // m_ColorList is listed so that it is recognised: it takes position 1, which readPalette
    // refuses, where an unlisted name would be skipped.
    return readPalette<CKEngraveSetting>("CKEngravingPalette", "m_EngraveSettingList,m_ColorList",
                                         m_pEngraveSettingList, f, err, factory,
                                         [this] { findOrAddColor(CKColorPalette::WHITE); });
}

// ------------------------------------------------------------ CKBmpPalette

CKBmpPalette::CKBmpPalette() : m_pSettingList(new CKObList(10))
{
    findOrAddColor(CKColorPalette::WHITE);
}

CKBmpPalette::~CKBmpPalette()
{
    delete m_pSettingList;
}

int CKBmpPalette::findColor(COLORREF rgb)
{
    const int count = getCount();
    for (int i = 0; i < count; ++i) {
        if (getColor(i) == rgb)
            return i;
    }
    return -1;
}

// Same course as in the engraving palette, but the new layer starts from the bitmap default.
int CKBmpPalette::findOrAddColor(COLORREF rgb)
{
    const int found = findColor(rgb);
    if (found >= 0)
        return found;
    auto* layer = new CKEngraveSetting(defaultBmpSetting());
    layer->setColor(static_cast<int>(rgb));
    m_pSettingList->AddTail(layer);
    return getCount() - 1;
}

COLORREF CKBmpPalette::getColor(int index)
{
    if (index < 0)
        return CKColorPalette::WHITE;
    CKEngraveSetting* layer = entryAt<CKEngraveSetting>(m_pSettingList, index);
    if (layer == nullptr)
        AfxThrowInvalidArgException();
    return static_cast<COLORREF>(layer->getColor());
}

// Unlike the engraving palette, a negative index throws here too, since entryAt answers null for
// it. Callers need a valid index.
CKEngraveSetting* CKBmpPalette::getEngraveSetting(int index)
{
    CKEngraveSetting* layer = entryAt<CKEngraveSetting>(m_pSettingList, index);
    if (layer == nullptr)
        AfxThrowInvalidArgException();
    return layer;
}

void CKBmpPalette::reset()
{
    // Deletes the layer records, so pointers obtained earlier from getEngraveSetting must not be
    // used afterwards.
    m_pSettingList->DeleteAll();
    findOrAddColor(CKColorPalette::WHITE);
}

void CKBmpPalette::writeText(IKTextFeeder* f)
{
    // The name is written with a small s, and fromText below expects exactly that spelling.
    f->write("CKBmpPalette(m_settingList=");
    m_pSettingList->writeText(f);
    f->write(")");
}

int CKBmpPalette::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    return readPalette<CKEngraveSetting>("CKBmpPalette", "m_settingList", m_pSettingList, f, err, factory,
                                         [this] { findOrAddColor(CKColorPalette::WHITE); });
}
