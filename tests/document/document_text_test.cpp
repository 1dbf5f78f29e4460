// The document text: the writer's exact form, the reader's leniency and its
// failures, and the version handed to nested readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/tree_text.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

using tree_text::StringFeeder;
using tree_text::toText;

namespace {

// The texts of a palette's white entry 0, as the records write themselves.
std::string whiteIndexColor()
{
    // The text comes from the record's own writer, so the expectations built on it pin the
    // document's layout around the entry and not the entry's own format.
    CKIndexColor layer(0xFFFFFF);
    return toText(layer);
}

std::string whiteEngraveSetting()
{
    // Everything but the colour stays as the constructor leaves it. The same text serves the
    // engraving and the bitmap palette, whose entries are both written as this record.
    CKEngraveSetting setting;
    setting.setColor(0xFFFFFF);
    return toText(setting);
}

// The exact text of a new document: version 1.5, then the three palettes with one white entry
// each. It ends without a comma, so a test can append ",root=..." to it.
std::string emptyDocumentText()
{
    return "verMajor=1,verMinor=5,colorPalette=CKColorPalette(m_IndexColorList=CKObList(e=" + whiteIndexColor() +
           ")),engravingPalette=CKEngravingPalette(m_EngraveSettingList=CKObList(e=" + whiteEngraveSetting() +
           ")),bitmapPalette=CKBmpPalette(m_settingList=CKObList(e=" + whiteEngraveSetting() + "))";
}

// The outcome of one read: code is what fromText returned, 1 for success and negative for a
// failure, and error is the message left in the buffer.
struct ReadResult {
    int code;
    std::string error;
};

// Reads text into doc through a feeder made for this call. Without a factory the nested objects
// are created by a plain CDRUClassFactory; a test passes its own to have further class names
// recognised.
ReadResult readInto(CKDoc& doc, const std::string& text, IKClassFactory* factory = nullptr)
{
    CDRUClassFactory dru;
    // Starts as an empty string, so a read that writes no message yields an empty error instead of
    // stray bytes.
    char err[IKTextable::ERROR_SIZE] = "";
    StringFeeder f(text);
    const int code = doc.fromText(&f, err, factory != nullptr ? factory : &dru);
    return {code, err};
}

// An element that records the format version its reader was handed.
class VersionProbe : public CKElement {
public:
    // Static because the reader creates the probes through the factory and the test holds no
    // pointer to them. It gathers the versions of successive probes, so it has to be cleared
    // before a read.
    static inline std::string seen;
    int fromText(IKTextFeeder* f, char* err, IKClassFactory*) override
    {
        // Recorded before any token is taken, so the entry shows the version as it stood when the
        // reader reached this element, for example "0.3;".
        seen += std::to_string(f->getMajorVersion()) + "." + std::to_string(f->getMinorVersion()) + ";";
        char tok[TOKEN_SIZE] = "";
        if (itCheckLP("VersionProbe", f, tok, err) < 0)
            return PARSE_SYNTAX_ERROR;
        // The closing parenthesis must follow at once: "VersionProbe()" is accepted, and a
        // property between the parentheses is a syntax error.
        return itGetToken(f, tok) == TK_RP ? PARSE_OK : PARSE_SYNTAX_ERROR;
    }
};

class ProbeFactory : public CDRUClassFactory {
public:
    using IKClassFactory::create;
    // Adds one class name and leaves the others to the base factory, which the probe texts still
    // need for their CKRootCompound. The using declaration keeps the other create overloads
    // visible, which this override would otherwise hide.
    void* create(const CString& name) override
    {
        // A void* carries no type, so the pointer is converted to CObject* first; the address of
        // that base need not equal the address of the VersionProbe.
        if (name == L"VersionProbe")
            return static_cast<CObject*>(new VersionProbe);
        return CDRUClassFactory::create(name);
    }
};

} // namespace

TEST(DocumentText, EmptyDocumentWritesThePalettesAndNoRoot)
{
    CKDoc doc;
    EXPECT_EQ(toText(doc), emptyDocumentText());
    // Writing never creates the root; reading back gives none.
    EXPECT_EQ(doc.findRootCompound(), nullptr);
    CKDoc back;
    EXPECT_EQ(readInto(back, toText(doc)).code, 1);
    EXPECT_EQ(back.findRootCompound(), nullptr);
    // Equal text also shows that the palettes read replace the white entries a new document starts
    // with; appending to them would give two entries each.
    EXPECT_EQ(toText(back), emptyDocumentText());

    // A root once made is written, empty or not, and read back.
    const std::string emptyRoot = ",root=CKRootCompound(clr=-1,ft=0,name=\"\")";
    // Called for its side effect: getRootCompound makes the missing root, while findRootCompound
    // merely reports it.
    doc.getRootCompound();
    EXPECT_EQ(toText(doc), emptyDocumentText() + emptyRoot);
    CKDoc withRoot;
    EXPECT_EQ(readInto(withRoot, toText(doc)).code, 1);
    ASSERT_NE(withRoot.findRootCompound(), nullptr);
    EXPECT_EQ(toText(withRoot), emptyDocumentText() + emptyRoot);
}

// Properties come in any number: a text may lack any of the palettes and
// the root (documents of earlier versions, empty drawings kept as layer
// templates). What it lacks stays as a new document has it.
TEST(DocumentText, AnyPartMayBeMissing)
{
    // Each palette gets a second colour, so a count of 2 marks a palette taken from the text and a
    // count of 1 the one a new document has.
    CKDoc layered;
    layered.getColorPalette()->findOrAddColor(0x0000FF);
    layered.getEngravingPalette()->findOrAddColor(0x00FF00);
    layered.getBmpPalette()->findOrAddColor(0xFF0000);
    const std::string text = toText(layered);
    // The writer's parts, each up to the comma before the next.
    const size_t atCut = text.find("colorPalette="), atEngraving = text.find("engravingPalette="),
                 atBitmap = text.find("bitmapPalette=");
    // The length stops one short of the next property's name, which leaves out the separating
    // comma. The cases then put in their own commas.
    const std::string cut = text.substr(atCut, atEngraving - 1 - atCut);
    const std::string engraving = text.substr(atEngraving, atBitmap - 1 - atEngraving);
    // The bitmap palette runs to the end of the text because no root was made in this document; a
    // root would be written after it.
    const std::string bitmap = text.substr(atBitmap);
    const std::string root = "root=CKRootCompound(clr=0,ft=0,name=\"r\",cl=CKObList(e=CKPath(clr=1,sx=1.000000,"
                             "sy=2.000000,sl=CKObList(e=CKLineTo(x=4.000000,y=5.000000)))))";
    struct Case {
        std::string text;
        int cutLayers, engravingLayers, bitmapLayers;
        bool hasRoot;
    };
    const Case cases[] = {
        {"verMajor=1,verMinor=5", 1, 1, 1, false},
        {"verMajor=1,verMinor=3," + cut, 2, 1, 1, false},
        {cut + "," + engraving, 2, 2, 1, false},
        {"verMajor=1,verMinor=5," + cut + "," + engraving + "," + bitmap, 2, 2, 2, false},
        {root, 1, 1, 1, true},
        {bitmap + "," + root, 1, 1, 2, true},
        {engraving + "," + root + ",", 1, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        CKDoc doc;
        const ReadResult r = readInto(doc, c.text);
        EXPECT_EQ(r.code, 1) << r.error;
        EXPECT_EQ(doc.getColorPalette()->getCount(), c.cutLayers);
        EXPECT_EQ(doc.getEngravingPalette()->getCount(), c.engravingLayers);
        EXPECT_EQ(doc.getBmpPalette()->getCount(), c.bitmapLayers);
        // Stops the test on a mismatch, since the root is dereferenced next.
        ASSERT_EQ(doc.findRootCompound() != nullptr, c.hasRoot);
        if (c.hasRoot) {
            EXPECT_EQ(doc.findRootCompound()->getChildElementList()->GetCount(), 1);
        }
    }
}

TEST(DocumentText, LenientReading)
{
    // Drops the version properties from the front, so the palettes can be placed anywhere in the
    // texts below.
    const std::string palettes = emptyDocumentText().substr(std::strlen("verMajor=1,verMinor=5,"));
    const std::string root = "root=CKRootCompound(clr=0,ft=0,name=\"r\",cl=CKObList(e=CKPath(clr=3,sx=1.000000,"
                             "sy=2.000000,sl=CKObList(e=CKLineTo(x=4.000000,y=5.000000)))))";
    const std::string canonical = "verMajor=1,verMinor=5," + palettes + "," + root;
    CKDoc reference;
    ASSERT_EQ(readInto(reference, canonical).code, 1);
    // The yardstick is the document written back after reading the canonical text, so that text
    // need not itself be in the writer's exact form.
    const std::string expected = toText(reference);

    // In the third text the skipped values hold commas and parentheses inside quotes and nested
    // groups. Ending "a,b)" at its comma, or CKThing at the quoted parenthesis, would misread what
    // follows.
    const std::string equivalents[] = {
        // another order
        root + "," + palettes + ",verMinor=5,verMajor=1",
        // no commas between properties, blanks and line feeds around tokens
        "verMajor=1 verMinor=5\n" + palettes + "\n" + root,
        // unknown properties: a string, a number, a word with nested groups
        "future=\"a,b)\",verMajor=1,size=-12.5,verMinor=5,extra=CKThing(a=(1,(2)),b=\")\")," + palettes + "," +
            root,
        // a trailing comma
        canonical + ",",
    };
    for (const std::string& text : equivalents) {
        SCOPED_TRACE(text.substr(0, 60));
        CKDoc doc;
        const ReadResult r = readInto(doc, text);
        EXPECT_EQ(r.code, 1) << r.error;
        EXPECT_EQ(toText(doc), expected);
    }

    // modelPath is kept and never written.
    CKDoc doc;
    // After C++ unescaping the text holds doubled backslashes, which the reader turns into single
    // ones.
    EXPECT_EQ(readInto(doc, "modelPath=\"C:\\\\plates\\\\a.dxf\"," + canonical).code, 1);
    EXPECT_EQ(doc.getModelPath(), CString(L"C:\\plates\\a.dxf"));
    EXPECT_EQ(toText(doc), expected);

    // An empty text is an empty document.
    CKDoc empty;
    EXPECT_EQ(readInto(empty, "").code, 1);
    EXPECT_EQ(readInto(empty, " \n ").code, 1);
    EXPECT_EQ(empty.findRootCompound(), nullptr);
}

TEST(DocumentText, ReadingFailures)
{
    struct Case {
        const char* text;
        int code;
        const char* error;  // a prefix of the message
    };
    // The parentheses in a message hold the token at which reading stopped. A nested reader's code
    // comes through unchanged: an unknown name inside the engraving palette gives -12, where the
    // document's own failures give -10. The last text breaks off in mid-element, and its empty
    // prefix matches any message, so that case checks the code alone.
    const Case cases[] = {
        {"root=CKColorPalette(m_IndexColorList=CKObList())", -10, "CKDoc: Wrong value. (CKColorPalette)"},
        {"colorPalette=CKBmpPalette(m_settingList=CKObList())", -10, "CKDoc: Wrong value. (CKBmpPalette)"},
        {"modelPath=5", -10, "CKDoc: Wrong value. (5)"},
        {"verMajor=x", -10, "CKDoc: Wrong value. (x)"},
        {"verMajor=1.5", -10, "CKDoc: Wrong value. (1.5)"},
        {"verMajor 1", -10, "CKDoc: Missing =. (1)"},
        {"root CKRootCompound()", -10, "CKDoc: Missing =. (CKRootCompound)"},
        {"=1", -10, "CKDoc: Wrong property name. (=)"},
        {"unknown=(1)", -10, "CKDoc: Invalid unknown value. (()"},
        // A character that starts no token is damage, not the end.
        {"verMajor=1,#verMinor=5", -10, "CKDoc: Wrong property name. (#)"},
        {"verMajor=1;", -10, "CKDoc: Wrong property name. (;)"},
        // A nested reader's failure ends the read.
        {"root=CKRootCompound(clr=x),verMajor=1", -10, "CKRootCompound: Wrong value. (x)"},
        {"colorPalette=CKColorPalette(m_IndexColorList=CKObList(e=CKIndexColor(m_Color=x)))", -10, "CKIndexColor"},
        {"engravingPalette=CKEngravingPalette(m_ColorList=CKObList())", -12,
         "CKEngravingPalette: Wrong property name. (m_ColorList)"},
        {"root=CKRootCompound(cl=CKObList(e=CKPath(sx=1", -10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CKDoc doc;
        const ReadResult r = readInto(doc, c.text);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.error.substr(0, std::strlen(c.error)), c.error);
    }
}

TEST(DocumentText, NestedReadersSeeTheVersionReadSoFar)
{
    const std::string probe = "root=CKRootCompound(cl=CKObList(e=VersionProbe()))";
    ProbeFactory factory;
    CKDoc doc;
    VersionProbe::seen.clear();
    ASSERT_EQ(readInto(doc, probe + ",verMinor=3," + probe + ",verMajor=2," + probe, &factory).code, 1);
    // The version starts at 0.0, verMinor=3 makes it 0.3 for the second probe, and verMajor=2
    // makes it 2.3 for the third. A version property therefore affects just the elements that come
    // after it.
    EXPECT_EQ(VersionProbe::seen, "0.0;0.3;2.3;");
}

TEST(DocumentText, SecondRootReplacesTheFirst)
{
    CKDoc doc;
    // The percent sign is a placeholder, replaced below to give two roots that differ in name
    // alone.
    const std::string root = "root=CKRootCompound(name=\"%\")";
    std::string text = root;
    text.replace(text.find('%'), 1, "first");
    std::string second = root;
    second.replace(second.find('%'), 1, "second");
    ASSERT_EQ(readInto(doc, text + "," + second).code, 1);
    EXPECT_EQ(doc.findRootCompound()->getName(), CString(L"second"));
}
