// The top of an element tree and the readers that make one.
//
// CKRootCompound: the root of a document's tree or of an imported drawing, a
// compound that also carries the kind of its source file (a number the
// library only stores) and a name given by the reader that built it.
//
// CKParser: the interface of every file reader; given a colour palette and a
// path it returns a new root compound, which the caller owns.
//
// CKTextFileParser: the reader of drawings stored in the library's own text
// form, plain or scrambled (as the program stores its documents).
#pragma once

#include <string>

#include "platform/cstring.h"
#include "shapecore/model/compound.h"

class IKColorPalette;
class IKClassFactory;
class IKTextFeeder;

class CKRootCompound : public CKCompound {
    DECLARE_SERIAL(CKRootCompound)
public:
    // Its type flags are TYPE_ROOT_COMPOUND alone.
    CKRootCompound();
    ~CKRootCompound() override = default;

    // The compound's archive form, then the name as a wide string (either
    // string form is accepted on reading). The source file type is not stored.
    void Serialize(CArchive& ar) override;

    // A new root with a copy of each child and of the own transformer, and
    // the parent of this one (the copied children point to the copy). The
    // name, the source file type and the colour index stay behind; a root
    // without children gives a bare new root.
    CKRootCompound* duplicate() override;

    using CKCompound::findNearestEndPoint;
    // The nearest end point of the graphic children (paths and compounds)
    // under own-then-t; null without a child list or when the tree holds no
    // path. Pass best as null: the answer is then a new point owned by the
    // caller. bestElement and bestTransformer (when given) receive the element
    // of that point and the transformer it was found under.
    CKPoint* findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best, CKElement** bestElement,
                                 CKTransformer* bestTransformer);

    // "CKRootCompound(clr=%d,ft=%d,name=" with the name as a string, then
    // ",trf=" and ",cl=" as for a compound, then ")".
    void writeText(IKTextFeeder* f) override;
    // Properties "clr", "ft", "name", "trf", "cl". The children get no parent
    // until syncParent.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    int getSrcFileType() const { return m_iSrcFileType; }
    void setSrcFileType(int type) { m_iSrcFileType = type; }
    CString getName() const { return m_sName; }
    void setName(const CString& name) { m_sName = name; }

protected:
    int m_iSrcFileType = 0;
    CString m_sName;
};

class CKParser {
public:
    // Reads the file into a new root compound owned by the caller.
    virtual CKRootCompound* parse(IKColorPalette* palette, const CString& path) = 0;
    virtual ~CKParser() = default;
};

class CKTextFileParser : public CKParser {
public:
    // Class name used in the messages about the text as a whole.
    static constexpr const char* TEXT_CLASS = "text";

    // The factory is not owned (it must outlive the parser); null uses the
    // library's own CKBaseClassFactory.
    explicit CKTextFileParser(bool scrambled = false, IKClassFactory* factory = nullptr);
    CKTextFileParser(const CKTextFileParser&) = delete;
    CKTextFileParser& operator=(const CKTextFileParser&) = delete;
    ~CKTextFileParser() override;

    // Reads the drawing at path: one top-level object, a root compound (kept
    // as it is) or another element (which becomes the only child of a new
    // root), with nothing but blanks after it. The children's parents are
    // set. The palette is not consulted: the text holds palette indexes.
    // A file that cannot be opened throws a pointer to a new CKException
    // "File does not exist." of type 2 (the catcher deletes it). Any other
    // failure answers null, with getLastResult() negative and the message in
    // getLastError().
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // The same from a feeder that has begun reading. Errors of the stream
    // under the feeder (the framework's archive and file exceptions) pass
    // through; the file form above turns them into a failed parse.
    CKRootCompound* parse(IKTextFeeder* f);

    bool isScrambled() const { return m_bScrambled; }
    void setScrambled(bool scrambled) { m_bScrambled = scrambled; }
    // 1 after a successful parse; the reader's code otherwise (-10 for a
    // syntax error, -12 never reaches here).
    int getLastResult() const { return m_iLastResult; }
    // The message of the last failure ("%s: %s. (%s)"), empty after success.
    const char* getLastError() const { return m_szError; }

    // Reads one top-level object from f: its class name word, then its text.
    // Answers the new object (owned by the caller) with result 1; null with
    // result 0 when only blanks are left; null with a negative result and
    // the message in errorBuffer (IKTextable::ERROR_SIZE characters)
    // otherwise. Only framework objects with a text form are accepted (not
    // the value types the factory also makes).
    static CKTextableObj* readObject(IKTextFeeder* f, IKClassFactory* factory, char* errorBuffer, int& result);

private:
    void fail(int result, const char* message);

    bool m_bScrambled;
    IKClassFactory* m_pFactory;
    bool m_bOwnFactory;
    int m_iLastResult = 1;
    char m_szError[512] = "";
};
