/*
 * Builds element trees from the text form, and gives the root compound its copying, archiving and
 * text output. A read runs from the path form of parse, which stacks feeders on an archive, to the
 * feeder form, then to readObject, which reads a class name, has the factory make the object and
 * lets that object's fromText consume the rest. Children come out of fromText without a parent, so
 * the feeder form calls syncParent once the whole text is accepted. Failures come back as a code
 * and a message in a local buffer, and fail() stores both in the parser.
 */
#include "shapecore/model/root_compound.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"

IMPLEMENT_SERIAL(CKRootCompound, CKCompound, 1)

namespace {

constexpr const char* kRootClass = "CKRootCompound";

// The tokenizer and messages of the text form, for reading the text around
// the top-level object.
class TopLevelText : public IKTextable {
public:
    static int nextToken(IKTextFeeder* f, char* tok) { return itGetToken(f, tok); }
    static bool isNumber(const char* tok) { return itIsFloat(tok); }
    static void report(char* err, const char* reason, const char* tok)
    {
        itReportError(err, CKTextFileParser::TEXT_CLASS, reason, tok);
    }

    // These overrides do nothing because only the static functions above are used; no object of
    // this class is made.
    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return PARSE_OK; }
};

// Drops an object the factory made for a name that is no framework object.
void dropValueObject(const char* name, void* made)
{
    // The factory hands out a void pointer, which has no destructor to run, so the name decides
    // the type to delete. Another name deletes nothing, so this list must match isValueTypeName.
    if (std::strcmp(name, "CKPoint") == 0)
        delete static_cast<CKPoint*>(made);
    else if (std::strcmp(name, "CKVector") == 0)
        delete static_cast<CKVector*>(made);
    else if (std::strcmp(name, "CKRect") == 0)
        delete static_cast<CKRect*>(made);
}

bool isValueTypeName(const char* name)
{
    return std::strcmp(name, "CKPoint") == 0 || std::strcmp(name, "CKVector") == 0 ||
           std::strcmp(name, "CKRect") == 0;
}

}  // namespace

// ---------------------------------------------------------------- CKRootCompound

CKRootCompound::CKRootCompound()
{
    m_iType = TYPE_ROOT_COMPOUND;
}

void CKRootCompound::Serialize(CArchive& ar)
{
    // Loading must mirror storing: the compound's data first, then the name. A changed order would
    // make the reader take the name from the wrong place in the archive.
    CKCompound::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteWideString(m_sName.GetString(), static_cast<size_t>(m_sName.GetLength()));
    else
        m_sName = CString(ar.ReadWideString());
}

CKRootCompound* CKRootCompound::duplicate()
{
    CKRootCompound* copy = new CKRootCompound();
    if (isEmpty())
        return copy;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child == nullptr)
            continue;
        // A child whose duplicate() answers null is left out, so the copy can hold fewer children
        // than this root.
        if (CKElement* twin = child->duplicate())
            copy->addChildElement(twin);
    }
    if (m_pTransformer != nullptr)
        copy->setTransformer(*m_pTransformer);
    copy->syncParent(m_pParent);
    return copy;
}

CKPoint* CKRootCompound::findNearestEndPoint(const CKPoint& p, CKTransformer* t, CKPoint* best,
                                              CKElement** bestElement, CKTransformer* bestTransformer)
{
    if (m_pChildren == nullptr)
        return nullptr;
    // combined may refer to scratch, so scratch is declared outside the loop and lives as long as
    // the search.
    CKTransformer scratch;
    CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
    // best and distance are handed from child to child, so later children compete with the result
    // of earlier ones. The starting 0 is not measured from any point, which is why best has to
    // come in as null.
    double distance = 0.0;
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;) {
        CKElement* child = static_cast<CKElement*>(m_pChildren->GetNext(pos));
        if (child != nullptr && child->isGraphicElement())
            best = child->findNearestEndPoint(p, combined, best, &distance, bestElement, bestTransformer);
    }
    return best;
}

void CKRootCompound::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->writeFormat("CKRootCompound(clr=%d,ft=%d,name=", m_iColorIndex, m_iSrcFileType);
    itWriteString(f, m_sName);
    writeTransformerAndChildren(f);
    f->write(")");
}

int CKRootCompound::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kRootClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        // The index is the position in this list and selects the case below: "name" gives 2, while
        // "cl", at 4, lands in default. Reordering the list means renumbering the cases.
        const int index = itParseName(kRootClass, errorBuffer, kind, tok, "clr,ft,name,trf,cl");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kRootClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            // No token is fetched on this path; the loop relies on itSkipUnknownProp having left
            // the next one in kind and tok.
            continue;
        }
        switch (index) {
        case 0:
            rc = itParseEquValInt(kRootClass, f, tok, errorBuffer, m_iColorIndex);
            break;
        case 1:
            rc = itParseEquValInt(kRootClass, f, tok, errorBuffer, m_iSrcFileType);
            break;
        case 2:
            rc = itParseEquValString(kRootClass, f, tok, errorBuffer, m_sName);
            break;
        case 3:
            rc = readTransformerValue(kRootClass, f, tok, errorBuffer, factory);
            break;
        default:
            rc = readChildListValue(kRootClass, f, tok, errorBuffer, factory);
            break;
        }
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

// ---------------------------------------------------------------- CKTextFileParser

CKTextFileParser::CKTextFileParser(bool scrambled, IKClassFactory* factory)
    : m_bScrambled(scrambled), m_pFactory(factory), m_bOwnFactory(factory == nullptr)
{
    if (m_pFactory == nullptr)
        m_pFactory = new CKBaseClassFactory();
}

CKTextFileParser::~CKTextFileParser()
{
    // The flag was set from the constructor's argument, before the null was replaced, so a factory
    // passed in by the caller is not deleted here.
    if (m_bOwnFactory)
        delete m_pFactory;
}

void CKTextFileParser::fail(int result, const char* message)
{
    m_iLastResult = result;
    // The "%s" format keeps percent signs in a message from being read as format codes, and a
    // message too long for the array is cut off.
    std::snprintf(m_szError, sizeof m_szError, "%s", message != nullptr ? message : "");
}

CKTextableObj* CKTextFileParser::readObject(IKTextFeeder* f, IKClassFactory* factory, char* errorBuffer,
                                            int& result)
{
    if (errorBuffer != nullptr)
        errorBuffer[0] = 0;
    char tok[IKTextable::TOKEN_SIZE] = "";
    const int kind = TopLevelText::nextToken(f, tok);
    // getChar answers 0 both at the end and for a zero byte inside the text, so the feeder must
    // also be exhausted before the text counts as finished.
    if (kind == IKTextable::TK_END && f->isEnd()) {
        result = 0;
        return nullptr;
    }
    // Set in advance, so the early returns below all report a syntax error.
    result = IKTextable::PARSE_SYNTAX_ERROR;
    if (kind != IKTextable::TK_WORD || TopLevelText::isNumber(tok)) {
        TopLevelText::report(errorBuffer, "Missing class name", tok);
        return nullptr;
    }
    void* made = factory != nullptr ? factory->create(static_cast<const char*>(tok)) : nullptr;
    if (made == nullptr) {
        TopLevelText::report(errorBuffer, "Unknown class", tok);
        return nullptr;
    }
    // Value types must be sorted out before the cast to CObject below, which would be invalid for
    // them.
    if (isValueTypeName(tok)) {
        dropValueObject(tok, made);
        TopLevelText::report(errorBuffer, "Not an object of a drawing", tok);
        return nullptr;
    }
    CObject* object = static_cast<CObject*>(made);
    CKTextableObj* textable = dynamic_cast<CKTextableObj*>(object);
    if (textable == nullptr) {
        delete object;
        TopLevelText::report(errorBuffer, "Not an object of a drawing", tok);
        return nullptr;
    }
    int rc = IKTextable::PARSE_OK;
    try {
        rc = textable->fromText(f, errorBuffer, factory);
    } catch (...) {
        // A half-read object has no other owner yet, so it is deleted before the exception goes
        // on.
        delete textable;
        throw;
    }
    if (rc != IKTextable::PARSE_OK) {
        delete textable;
        // Negative codes pass through unchanged; any other code that is not PARSE_OK, such as 0,
        // becomes the syntax error, so callers see a negative result.
        result = rc < 0 ? rc : IKTextable::PARSE_SYNTAX_ERROR;
        // A message written by fromText is kept when the code is negative. Otherwise tok, which
        // still holds the class name, goes into a general one.
        if (rc >= 0 || (errorBuffer != nullptr && errorBuffer[0] == 0))
            TopLevelText::report(errorBuffer, "Object without a text form", tok);
        return nullptr;
    }
    result = IKTextable::PARSE_OK;
    return textable;
}

CKRootCompound* CKTextFileParser::parse(IKTextFeeder* f)
{
    char err[IKTextable::ERROR_SIZE] = "";
    m_iLastResult = IKTextable::PARSE_OK;
    m_szError[0] = 0;
    if (f == nullptr) {
        fail(IKTextable::PARSE_SYNTAX_ERROR, "text: Missing class name. ()");
        return nullptr;
    }
    int result = 0;
    CKTextableObj* object = nullptr;
    try {
        object = readObject(f, m_pFactory, err, result);
    } catch (const CKException& e) {
        fail(IKTextable::PARSE_SYNTAX_ERROR, e.getMessage().ToNarrow().c_str());
        return nullptr;
    }
    // Blank text is no error to readObject, which leaves the buffer empty, but a drawing is
    // required here, so the message is made now.
    if (result == 0) {
        TopLevelText::report(err, "Missing class name", "");
        fail(IKTextable::PARSE_SYNTAX_ERROR, err);
        return nullptr;
    }
    if (object == nullptr) {
        fail(result, err);
        return nullptr;
    }
    CKRootCompound* root = dynamic_cast<CKRootCompound*>(object);
    if (root == nullptr) {
        CKElement* element = dynamic_cast<CKElement*>(object);
        if (element == nullptr) {
            TopLevelText::report(err, "Not a drawing", object->GetRuntimeClass()->m_lpszClassName);
            delete object;
            fail(IKTextable::PARSE_SYNTAX_ERROR, err);
            return nullptr;
        }
        root = new CKRootCompound();
        root->addChildElement(element);
    }
    char tok[IKTextable::TOKEN_SIZE] = "";
    const int kind = TopLevelText::nextToken(f, tok);
    // The same double test as in readObject: a zero byte after the drawing is refused as well as a
    // further word.
    if (kind != IKTextable::TK_END || !f->isEnd()) {
        TopLevelText::report(err, "Text after the drawing", tok);
        delete root;
        fail(IKTextable::PARSE_SYNTAX_ERROR, err);
        return nullptr;
    }
    // Passing the root's own parent leaves that parent as it was while the children get theirs.
    root->syncParent(root->getParent());
    return root;
}

CKRootCompound* CKTextFileParser::parse(IKColorPalette*, const CString& path)
{
    CFile file;
    // Binary mode matters for scrambled files, whose bytes must arrive without line-end
    // translation.
    if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite))
        throw new CKException("File does not exist.", CKException::TYPE_FILE_NOT_FOUND);
    // Declared outside the try block so that the handler can delete a finished tree when end() or
    // Close() throws after a successful parse.
    CKRootCompound* root = nullptr;
    try {
        CArchive ar(&file, CArchive::load);
        CKArchiveTextFeeder plain(&ar);
        CKScrambleTextFeeder unscrambler(&plain);
        // Both feeders are built but reading starts at only one. The unscrambler draws its blocks
        // through plain, so scrambled text passes archive, plain, unscrambler, and plain text
        // skips the last step.
        IKTextFeeder* in = m_bScrambled ? static_cast<IKTextFeeder*>(&unscrambler) : &plain;
        in->begin(false);
        root = parse(in);
        in->end();
        ar.Close();
    } catch (CException* e) {
        delete root;
        wchar_t text[256] = L"";
        // The array starts zeroed and at most 255 of its 256 characters are filled here, so the
        // text stays terminated.
        if (!e->GetErrorMessage(text, 256))
            std::wcsncpy(text, L"read error", 255);
        // The exception is released only after its message has been copied into text.
        e->Delete();
        const std::string reason = CString(text).ToNarrow();
        char err[IKTextable::ERROR_SIZE] = "";
        TopLevelText::report(err, reason.c_str(), "");
        // Replaces the success code that parse may already have recorded before the stream failed.
        fail(IKTextable::PARSE_SYNTAX_ERROR, err);
        return nullptr;
    }
    return root;
}
