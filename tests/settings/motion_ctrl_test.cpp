// Motion-control steps, their library and a device's process lists: the
// exact text forms, the lenient readers, clones, and the scrambled files.
#include "orvex/settings/motion_ctrl.h"
#include "app_test_support.h"
#include "model/tree_text.h"
#include "orvex/settings/device.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/path.h"

#include <gtest/gtest.h>

namespace {

using tree_text::StringFeeder;
using tree_text::toText;

// The default names in the narrow code page.
const std::string kMotorName = "\xB5\xE7\xBB\xFA\xBF\xD8\xD6\xC6";
const std::string kIoName = "\xBF\xD8\xD6\xC6\xCE\xBB";
const std::string kCompName = "\xD7\xE9\xBA\xCF";

// Builds the text of the base part that each step writes as PRD. The name goes in unchanged, so
// callers pass it in its stored form, already escaped and in code page bytes.
std::string base(const std::string& name, int index = 0)
{
    return "CKMotionCtrl(m_iIndex=" + std::to_string(index) + ",m_sName=\"" + name + "\")";
}

// The default arguments are the values of a fresh output-bit step, so a test names just what
// differs: io("a", 4, 1, 1) is bit 4, high, with the delay on.
std::string io(const std::string& name, int bits = 0, int high = 1, int delay = 0, int time = 1000, int before = 0,
               int index = 0)
{
    return "CKMotionCtrlIO(PRD=" + base(name, index) + ",m_iBits=" + std::to_string(bits) +
           ",m_bHighValue=" + std::to_string(high) + ",m_bDelay=" + std::to_string(delay) +
           ",m_dwTimeMS=" + std::to_string(time) + ",m_bDelayBefore=" + std::to_string(before) + ")";
}

// The distances argument is spliced in after "m_dDistanceXZ=" and must carry the second property
// too. "-2.500,m_dDistanceYU=10.000" changes XZ and leaves YU at its default.
std::string motor(const std::string& name, const std::string& distances = "10.000,m_dDistanceYU=10.000",
                  int speed = 3000)
{
    return "CKMotionCtrlMotor(PRD=" + base(name) +
           ",m_bChooseXZ=0,m_bChooseX=1,m_bChooseYU=0,m_bChooseY=1,m_dDistanceXZ=" + distances +
           ",m_uiSpeed=" + std::to_string(speed) + ",m_uiAccel=3000,m_bLight=0)";
}

// Children are "e=..." elements joined by commas. An empty string still yields
// "m_CtrlList=CKObList()", because a composite writes its list even without children, while an
// empty library leaves its list out.
std::string comp(const std::string& name, const std::string& children)
{
    return "CKMotionCtrlComp(PRD=" + base(name) + ",m_CtrlList=CKObList(" + children + "))";
}

std::string library(const std::string& elements)
{
    return "CKMotionCtrlManager(m_sourceList=CKObList(" + elements + "))";
}

// Reads a whole library text, class name included, and returns the reader's code: 1 on success,
// negative on failure. The factory lets the reader create list elements from their class names.
int readLibrary(CKMotionCtrlManager& lib, const std::string& text, std::string* error = nullptr)
{
    StringFeeder f(text);
    // Starts empty, so a failure that reports no message can be told apart by an empty error text.
    char err[IKTextable::ERROR_SIZE] = "";
    CKMotionCtrlClassFactory factory;
    const int rc = lib.fromText(&f, err, &factory);
    if (error != nullptr)
        *error = err;
    return rc;
}

TEST(MotionCtrlText, LibraryExampleAndDefaultsByteForByte)
{
    CKMotionCtrlManager lib;
    EXPECT_EQ(toText(lib), "CKMotionCtrlManager()");
    auto* step = new CKMotionCtrlIO;
    // An empty name replaces the default one, which keeps the expected text below in plain ASCII.
    step->setName(CString());
    lib.getSourceList().AddTail(step);
    EXPECT_EQ(toText(lib),
              "CKMotionCtrlManager(m_sourceList=CKObList(e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"\"),"
              "m_iBits=0,m_bHighValue=1,m_bDelay=0,m_dwTimeMS=1000,m_bDelayBefore=0)))");

    CKMotionCtrlMotor m;
    EXPECT_EQ(toText(m), motor(kMotorName));
    CKMotionCtrlIO i;
    EXPECT_EQ(toText(i), io(kIoName));
    CKMotionCtrlComp c;
    EXPECT_EQ(toText(c), comp(kCompName, ""));
    EXPECT_EQ(m.getMotionType(), 1);
    EXPECT_EQ(i.getMotionType(), 2);
    EXPECT_EQ(c.getMotionType(), 3);

    // Unsigned values above the int range are written as their signed bits.
    m.m_uiSpeed = 0xFFFFFFFFu;
    // Distances are written with three decimals, so -2.5 becomes "-2.500".
    m.m_dDistanceXZ = -2.5;
    EXPECT_EQ(toText(m), motor(kMotorName, "-2.500,m_dDistanceYU=10.000", -1));
    CKMotionCtrlManager back;
    back.getSourceList().AddTail(m.clone());
    // The text is made before the call starts, so the library can be read from its own output. The
    // motor's speed goes out as -1 and must come back as 0xFFFFFFFF.
    ASSERT_EQ(readLibrary(back, toText(back)), 1);
    EXPECT_EQ(static_cast<CKMotionCtrlMotor*>(back.getSourceList().GetHead())->m_uiSpeed, 0xFFFFFFFFu);
}

TEST(MotionCtrlText, LenientReading)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // the library's text after the read
    };
    // Each text must be accepted, and writing the library again must give the normal form: fixed
    // property order, commas, defaults filled in, unknown parts dropped. The two repeated-list
    // cases differ on purpose. In a library the second m_sourceList replaces the first, leaving
    // just the composite; in a composite the second m_CtrlList is appended, leaving steps with
    // bits 0 and 9.
    const Case cases[] = {
        {"property order", library("e=CKMotionCtrlIO(m_bDelayBefore=1,m_iBits=3,PRD=CKMotionCtrl(m_sName=\"x\",m_iIndex=2))"),
         library("e=" + io("x", 3, 1, 0, 1000, 1, 2))},
        {"optional commas",
         library("e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0 m_sName=\"a\") m_iBits=4 m_bDelay=1,)"),
         library("e=" + io("a", 4, 1, 1))},
        {"blanks and line feeds",
         "CKMotionCtrlManager (\n m_sourceList = CKObList (\te = CKMotionCtrlMotor ( m_uiSpeed = 100 ) ) )",
         library("e=" + motor(kMotorName, "10.000,m_dDistanceYU=10.000", 100))},
        {"unknown properties and classes",
         "CKMotionCtrlManager(m_old=CKX(1,(2)),m_sourceList=CKObList(e=CKUnknown(a=1),"
         "e=CKPath(),e=CKMotionCtrlIO(m_new=\"q\",m_iBits=1),e=CKPoint(x=1,y=2)))",
         library("e=" + io(kIoName, 1))},
        {"missing properties", library("e=CKMotionCtrlMotor(m_dDistanceYU=1.5)"),
         library("e=" + motor(kMotorName, "10.000,m_dDistanceYU=1.500"))},
        {"repeated library lists",
         "CKMotionCtrlManager(m_sourceList=CKObList(e=CKMotionCtrlIO()),m_sourceList=CKObList(e=CKMotionCtrlComp()))",
         library("e=" + comp(kCompName, ""))},
        {"repeated composite lists",
         library("e=CKMotionCtrlComp(m_CtrlList=CKObList(e=CKMotionCtrlIO()),m_CtrlList=CKObList(e=CKMotionCtrlIO("
                 "m_iBits=9)))"),
         library("e=" + comp(kCompName, "e=" + io(kIoName) + ",e=" + io(kIoName, 9)))},
        {"PRD with another word", library("e=CKMotionCtrlIO(PRD=Other,m_iBits=2)"), library("e=" + io(kIoName, 2))},
        {"a kind number in the text", library("e=CKMotionCtrlMotor(PRD=CKMotionCtrl(m_iMotionType=2))"),
         library("e=" + motor(kMotorName))},
    };
    for (const Case& c : cases) {
        CKMotionCtrlManager lib;
        std::string error;
        EXPECT_EQ(readLibrary(lib, c.text, &error), 1) << c.what << ": " << error;
        // Comparing the rewritten text checks the properties that were absent from the input as
        // well, since they must show their defaults.
        EXPECT_EQ(toText(lib), c.expected) << c.what;
        POSITION pos = lib.getSourceList().GetHeadPosition();
        while (pos != nullptr) {
            auto* step = dynamic_cast<CKMotionCtrl*>(lib.getSourceList().GetNext(pos));
            ASSERT_NE(step, nullptr) << c.what;
            // The kind number has to follow the object's class, not the text. In the last case the
            // text says m_iMotionType=2 inside a motor, and the motor must still report 1.
            EXPECT_EQ(step->getMotionType(), dynamic_cast<CKMotionCtrlMotor*>(step) ? 1
                                              : dynamic_cast<CKMotionCtrlIO*>(step) ? 2
                                                                                     : 3);
        }
    }
}

TEST(MotionCtrlText, ReaderErrors)
{
    // A wrong class name gives -12 with no message, while malformed text after the right name
    // gives -10 with the class, the problem and the offending token in parentheses.
    struct Case {
        std::string text;
        int rc;
        const char* error;
    };
    const Case cases[] = {
        {"CKMotionCtrlLibrary()", -12, ""},
        {"CKMotionCtrlManager m_sourceList", -10, "CKMotionCtrlManager: Missing (. (m_sourceList)"},
        {"CKMotionCtrlManager(m_sourceList=(", -10, "CKMotionCtrlManager: Wrong value. (()"},
        {"CKMotionCtrlManager(=", -10, "CKMotionCtrlManager: Wrong property name. (=)"},
    };
    for (const Case& c : cases) {
        CKMotionCtrlManager lib;
        std::string error;
        EXPECT_EQ(readLibrary(lib, c.text, &error), c.rc) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A step's own error: the steps before it stay.
    CKMotionCtrlIO step;
    // A step's reader starts at the opening parenthesis, unlike the library's, which reads its own
    // class name first. An output-bit step has no child list, so it is read here without a
    // factory.
    StringFeeder f("(m_iBits=5,m_bDelay=yes)");
    char err[IKTextable::ERROR_SIZE] = "";
    EXPECT_EQ(step.fromText(&f, err, nullptr), -10);
    EXPECT_STREQ(err, "CKMotionCtrlIO: Wrong value. (yes)");
    // Properties are stored as they are read and not rolled back: m_iBits=5 came before the bad
    // value and stays.
    EXPECT_EQ(step.m_iBits, 5);

    // Reading replaces the library's steps; the prototypes stay.
    CKMotionCtrlManager lib;
    // The library is filled first, so that an empty list in the text has something to replace.
    lib.getSourceList().AddTail(new CKMotionCtrlIO);
    ASSERT_EQ(readLibrary(lib, "CKMotionCtrlManager(m_sourceList=CKObList())"), 1);
    EXPECT_TRUE(lib.getSourceList().IsEmpty());
    EXPECT_EQ(lib.getPrototypeList().GetCount(), 3);
}

TEST(MotionCtrlText, NamesPassThroughWithEscapes)
{
    CKMotionCtrlIO step;
    step.setName(L"a\"b\\c \u7EC4");
    const std::string text = toText(step);
    // The quote and the backslash each get a backslash in front, the blank stays as it is, and
    // U+7EC4 becomes the two code page bytes D7 E9.
    EXPECT_EQ(text, io("a\\\"b\\\\c \xD7\xE9"));
    CKMotionCtrlIO back;
    // Cuts off the class name, because the step's reader expects to start at the first
    // parenthesis.
    StringFeeder f(text.substr(text.find('(')));
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(back.fromText(&f, err, nullptr), 1) << err;
    EXPECT_EQ(back.getName(), step.getName());
}

TEST(MotionCtrlText, NamesOutsideTheCodePageAreKept)
{
    CKMotionCtrlIO step;
    step.setName(L"Gr\u00f6\u00dfe \u00f1 \u00e7 \u20acA");
    const std::string text = toText(step);
    EXPECT_EQ(text, io("Gr\\u{F6}\\u{DF}e \\u{F1} \\u{E7} \x80" "A"));
    CKMotionCtrlIO back;
    StringFeeder f(text.substr(text.find('(')));
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(back.fromText(&f, err, nullptr), 1) << err;
    EXPECT_TRUE(back.getName() == step.getName());
}

// A name longer than one token of the text form (here 60 times "ö", which
// the code page lacks, a Chinese character, a quote, a backslash and "x":
// 780 stored bytes) is written and read whole, in the text and through the
// settings' end and start.
TEST(MotionCtrlText, LongNamesAreStoredWhole)
{
    std::wstring name;
    std::string stored;
    // Each round adds 13 stored bytes: 6 for the escaped ö, 2 for the Chinese character, 2 each
    // for the quote and the backslash, and 1 for "x". Sixty rounds make 780.
    for (int i = 0; i < 60; ++i) {
        name += L"\u00f6\u7EC4\"\\x";
        stored += "\\u{F6}\xD7\xE9\\\"\\\\x";
    }
    CKMotionCtrlIO step;
    step.setName(name.c_str());
    const std::string text = toText(step);
    EXPECT_EQ(text, io(stored));
    CKMotionCtrlIO back;
    StringFeeder f(text.substr(text.find('(')));
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(back.fromText(&f, err, nullptr), 1) << err;
    EXPECT_TRUE(back.getName() == step.getName());

    // Removes settings stored by earlier tests, so the library reread below holds just the
    // composite added here.
    platform::deleteTree((getModuleFolder() + L"ini").GetString());
    {
        // The block ends the first settings object before the second one loads, so the names can
        // be compared only through what saveAll stored.
        CKSetting setting;
        setting.loadAll();
        auto* comp = new CKMotionCtrlComp;
        comp->setName(name.c_str());
        // The composite and its child both carry the long name, so it is also tested one level
        // deeper in the nested text.
        comp->m_CtrlList.AddTail(step.clone());
        setting.getMotionCtrlManager()->getSourceList().AddTail(comp);
        ASSERT_TRUE(setting.saveAll());
    }
    // Forgets boxes shown up to now, so the check after loadAll speaks for the reread alone.
    platform::clearShownMessageBoxes();
    CKSetting reread;
    reread.loadAll();
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    ASSERT_EQ(reread.getMotionCtrlManager()->getSourceList().GetCount(), 1);
    auto* comp = dynamic_cast<CKMotionCtrlComp*>(reread.getMotionCtrlManager()->getSourceList().GetHead());
    ASSERT_NE(comp, nullptr);
    EXPECT_TRUE(comp->getName() == CString(name.c_str()));
    ASSERT_EQ(comp->m_CtrlList.GetCount(), 1);
    EXPECT_TRUE(static_cast<CKMotionCtrl*>(comp->m_CtrlList.GetHead())->getName() == CString(name.c_str()));
}

TEST(MotionCtrlClone, TreesAreIndependent)
{
    // Three levels deep, with a composite inside a composite, so a clone that copied just the
    // first level of children would fail.
    auto* outer = new CKMotionCtrlComp;
    auto* inner = new CKMotionCtrlComp;
    auto* motorStep = new CKMotionCtrlMotor;
    // A value other than the default, so a clone that created a fresh motor without copying its
    // fields would give a different text.
    motorStep->m_bLight = true;
    inner->m_CtrlList.AddTail(motorStep);
    inner->setName(L"inner");
    outer->m_CtrlList.AddTail(inner);
    outer->m_CtrlList.AddTail(new CKMotionCtrlIO);
    // The text is taken while the original exists, because the comparison comes after its
    // deletion.
    const std::string before = toText(*outer);
    CKMotionCtrl* copy = outer->clone();
    delete outer;  // the clone must not share anything with it
    EXPECT_EQ(toText(*copy), before);
    // The clone belongs to the caller, and deleting it after the original would free steps twice
    // if the two trees shared children.
    delete copy;
}

TEST(ProcessControlText, WritesNonEmptyListsAndReadsThemBack)
{
    CKProcessControl pc;
    EXPECT_EQ(toText(pc), "CKProcessControl()");
    pc.m_FileNoloadBeforeList.AddTail(new CKMotionCtrlIO);
    auto* c = new CKMotionCtrlComp;
    c->m_CtrlList.AddTail(new CKMotionCtrlMotor);
    pc.m_FileEndList.AddTail(c);
    const std::string text = toText(pc);
    // The two filled lists appear and the empty ones are left out, so a process without steps is
    // written as "CKProcessControl()".
    EXPECT_EQ(text, "CKProcessControl(m_FileNoloadBeforeList=CKObList(e=" + io(kIoName) +
                        "),m_FileEndList=CKObList(e=" + comp(kCompName, "e=" + motor(kMotorName)) + "))");

    CKProcessControl back;
    StringFeeder f(text);
    char err[IKTextable::ERROR_SIZE] = "";
    CKMotionCtrlClassFactory factory;
    ASSERT_EQ(back.fromText(&f, err, &factory), 1) << err;
    EXPECT_EQ(toText(back), text);
    // A list that the text does not name stays empty.
    EXPECT_TRUE(back.m_DeviceProcessBeforeList.IsEmpty());

    // A list named twice keeps the second one's steps; a wrong word is -12.
    CKProcessControl twice;
    // The second m_FileEndList replaces the first, and CKTransformer, which is no motion step, is
    // skipped without an error. One motor remains.
    StringFeeder f2("CKProcessControl(m_FileEndList=CKObList(e=CKMotionCtrlIO()),m_FileEndList=CKObList("
                    "e=CKMotionCtrlMotor(),e=CKTransformer()))");
    ASSERT_EQ(twice.fromText(&f2, err, &factory), 1);
    ASSERT_EQ(twice.m_FileEndList.GetCount(), 1);
    EXPECT_NE(dynamic_cast<CKMotionCtrlMotor*>(twice.m_FileEndList.GetHead()), nullptr);
    StringFeeder f3("CKMotionCtrlManager()");
    // The buffer is shared with the earlier reads, so it is cleared before checking that a wrong
    // class name leaves no message.
    err[0] = '\0';
    EXPECT_EQ(twice.fromText(&f3, err, &factory), -12);
    EXPECT_STREQ(err, "");
}

TEST(ProcessControlFile, RoundTripsScrambled)
{
    const CString path = apptest::freshFolder(L"pc") + L"\\ProcessCtrl";
    CKProcessControl pc;
    auto* step = new CKMotionCtrlIO;
    step->m_dwTimeMS = 42;
    pc.m_DeviceProcessAfterList.AddTail(step);
    ASSERT_TRUE(pc.saveFile(path.GetString()));
    // The class name opens the plain text form, so its absence from the bytes shows that the file
    // is not stored as plain text.
    EXPECT_EQ(apptest::bytesOf(path).find("CKProcessControl"), std::string::npos);
    CKProcessControl back;
    ASSERT_TRUE(back.loadFile(path.GetString()));
    EXPECT_EQ(toText(back), toText(pc));
    // A missing file is reported as false.
    EXPECT_FALSE(back.loadFile((path + L"-missing").GetString()));
}

TEST(ProcessControlFile, DeviceSavesAndLoadsItsProcessLists)
{
    const CString folder = CKDevice::folderOf(7);
    // Clears the folder of device number 7, so the file checked below can come only from this
    // test's save.
    platform::deleteTree(folder.GetString());
    CKDevice device(56140000, L"pc");
    auto* comp = new CKMotionCtrlComp;
    comp->m_CtrlList.AddTail(new CKMotionCtrlMotor);
    device.getProcessControl()->m_FileNoloadAfterList.AddTail(comp);
    // One list of each group is filled, one for files and one for the device, with a nested
    // composite in the first.
    device.getProcessControl()->m_DeviceProcessBeforeList.AddTail(new CKMotionCtrlIO);
    ASSERT_TRUE(device.save(7));
    const std::string stored = apptest::bytesOf(folder + L"\\ProcessCtrl");
    // Searching an empty string would also find nothing, so the file must have content before the
    // next check means anything.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("CKProcessControl"), std::string::npos);

    CKDevice back;
    back.load(7);
    // The loading device was built without arguments and had no steps added, so matching texts
    // show that load brought both lists back from the file.
    EXPECT_EQ(toText(*back.getProcessControl()), toText(*device.getProcessControl()));

    // A missing file leaves the lists as they are.
    DeleteFileW((folder + L"\\ProcessCtrl").GetString());
    // Loads into the same device again. A count of 1 shows that the steps from the first load were
    // neither cleared nor doubled.
    back.load(7);
    EXPECT_EQ(back.getProcessControl()->m_FileNoloadAfterList.GetCount(), 1);
}

} // namespace
