// The document's three layer palettes. Every element carries a colour index
// into one of them: paths and most vector elements into the cut-layer
// palette, engraving areas into the engraving palette, bitmaps into the
// bitmap palette. An entry is a layer: its colour and process parameters.
//
// Each palette starts with one white layer (entry 0) and never holds fewer
// than one: a text that leaves it empty gets the white layer back. Entries
// are only appended, except by reading a text, which replaces them all. New
// layers copy the settings store's default records (getAppSetting); without
// a store, the records' own defaults.
//
// Text forms (the entries write their own texts):
//   CKColorPalette(m_IndexColorList=CKObList(e=CKIndexColor(...),...))
//   CKEngravingPalette(m_EngraveSettingList=CKObList(e=CKEngraveSetting(...),...))
//   CKBmpPalette(m_settingList=CKObList(e=CKEngraveSetting(...),...))
// Index rules: a negative index reads as white (getColor), no pen, a shown
// layer, or entry 0 of the engraving palette; in the cut-layer palette an
// index at or past the end reads like a negative one; the engraving and
// bitmap palettes throw CInvalidArgException* for an index past the end
// (the bitmap palette also for a negative one in getEngraveSetting).
#pragma once

#include "platform/types.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"

class CKEngraveSetting;
class CKIndexColor;
class CPen;

class CKColorPalette : public CKTextableObj, public IKColorPalette {
    DECLARE_SERIAL(CKColorPalette)
public:
    static constexpr COLORREF WHITE = 0xFFFFFF;

    CKColorPalette();
    ~CKColorPalette() override;

    int findColor(COLORREF rgb) override;
    // A new layer copies every parameter of the default cut record but its
    // name.
    int findOrAddColor(COLORREF rgb) override;
    COLORREF getColor(int index) override;

    // Null for an index outside the list.
    CKIndexColor* getIndexColor(int index);
    // False for an index outside the list; else sets the layer's colour.
    bool setColor(int index, COLORREF rgb);
    // The layer's cached pen (dotted or solid), owned by the layer; null for
    // an index outside the list.
    CPen* getPen(int index, bool dotted);
    // True for an index outside the list, else the layer's display flag.
    bool isLayerDisplayed(int index);
    int getCount() const { return static_cast<int>(m_IndexColorList.GetCount()); }
    CKObList* getIndexColorList() { return &m_IndexColorList; }

    // The layer the drawing tools give new paths (0 at first; negative for
    // none).
    int getCurrentIndex() const { return m_iCurrentIndex; }
    void setCurrentIndex(int index) { m_iCurrentIndex = index; }

    // Back to the single white layer.
    void reset();

    // The list's archive form (count and entries as objects); loading
    // replaces the entries.
    void Serialize(CArchive& ar) override;
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    CKObList m_IndexColorList;
    int m_iCurrentIndex = 0;
};

class CKEngravingPalette : public CKTextableObj, public IKColorPalette {
public:
    CKEngravingPalette();
    ~CKEngravingPalette() override;
    CKEngravingPalette(const CKEngravingPalette&) = delete;
    CKEngravingPalette& operator=(const CKEngravingPalette&) = delete;

    int findColor(COLORREF rgb) override;
    // A new layer is a copy of the default engraving record with the colour.
    int findOrAddColor(COLORREF rgb) override;
    COLORREF getColor(int index) override;

    // Entry 0 for a negative index; throws past the end.
    CKEngraveSetting* getEngraveSetting(int index);
    int getCount() const { return static_cast<int>(m_pEngraveSettingList->GetCount()); }
    CKObList* getEngraveSettingList() { return m_pEngraveSettingList; }

    void reset();

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    CKObList* m_pEngraveSettingList;
};

class CKBmpPalette : public CKTextableObj, public IKColorPalette {
public:
    CKBmpPalette();
    ~CKBmpPalette() override;
    CKBmpPalette(const CKBmpPalette&) = delete;
    CKBmpPalette& operator=(const CKBmpPalette&) = delete;

    int findColor(COLORREF rgb) override;
    // A new layer is a copy of the default bitmap record with the colour.
    int findOrAddColor(COLORREF rgb) override;
    COLORREF getColor(int index) override;

    // Throws for any index outside the list.
    CKEngraveSetting* getEngraveSetting(int index);
    int getCount() const { return static_cast<int>(m_pSettingList->GetCount()); }
    CKObList* getSettingList() { return m_pSettingList; }

    void reset();

    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    CKObList* m_pSettingList;
};
