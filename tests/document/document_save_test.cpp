// Saving and closing documents: the extension rule of the document's save
// with its question, G-code through the import library, the counter kept on
// a failed or refused save, Save's read-only and hidden-backup rules, the
// numbering label's title, the question before closing, the plain copy, a
// failed write in every format, and what the exports keep of texts and
// pictures.
#include "orvex/document/document.h"
#include "orvex/document/jump_file_label.h"
#include "export_drawing.h"
#include "support/burned_paths.h"
#include "orvex/editing/operation.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DocumentSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = platform::programFolder() + "docsave-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    CString path(const std::string& name) const { return CString(platform::fromUtf8(folder + name).c_str()); }
    // A document with one line, marked modified.
    void fill(CKDoc& doc)
    {
        auto* p = new CKPath(CKPoint(0, 0));
        p->addSegment(new CKLineTo(CKPoint(40, 30)));
        doc.getRootCompound()->addChildElement(p);
        p->syncParent(doc.getRootCompound());
        doc.SetModifiedFlag(TRUE);
    }
    std::string folder;
};

} // namespace

TEST_F(DocumentSaveTest, AnotherExtensionIsOfferedAsDruAndNeverSavedSilently)
{
    CKDoc doc;
    fill(doc);
    ASSERT_TRUE(doc.IsModified());
    {
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        EXPECT_FALSE(doc.OnSaveDocument(path("plan.lgp")));
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, L"You cannot save with this name, do want to  save with '" + path("plan.lgp.dru") +
                                              L"' instead?");
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(fs::exists(folder + "plan.lgp.dru"));
    // Yes: written as ".dru" under the new name, and the document takes it.
    platform::DialogScript script;
    script.answerPath(platform::DialogKind::FileSave, path("plan.lgp"));
    script.answerButton(platform::DialogKind::MessageBox, IDYES);
    doc.OnFileSaveAs();
    EXPECT_TRUE(fs::exists(folder + "plan.lgp.dru"));
    EXPECT_FALSE(fs::exists(folder + "plan.lgp"));
    EXPECT_EQ(doc.GetPathName(), path("plan.lgp.dru"));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocumentSaveTest, TapInCapitalsIsGcodeFromTheLibrary)
{
    CKDoc doc;
    fill(doc);
    EXPECT_TRUE(doc.OnSaveDocument(path("cut.TAP")));
    const std::string gcode = readBytes(folder + "cut.TAP");
    EXPECT_FALSE(gcode.empty());
    EXPECT_NE(gcode.find('G'), std::string::npos);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocumentSaveTest, PlainCopyLeavesPathTitleAndCounter)
{
    CKDoc doc;
    fill(doc);
    doc.SetPathName(path("orig.dru").GetString(), FALSE);
    const int counter = doc.getModifyCount();
    ASSERT_TRUE(doc.writeCopy(path("copy.dru")));
    EXPECT_GT(fs::file_size(folder + "copy.dru"), 0u);
    EXPECT_EQ(doc.getModifyCount(), counter);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path("orig.dru"));
    EXPECT_EQ(doc.GetTitle(), CString(L"orig.dru"));
    // The copy opens as the same drawing.
    CKDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path("copy.dru")));
    EXPECT_EQ(back.getRootCompound()->getChildElementList()->GetCount(), 1);
}

TEST_F(DocumentSaveTest, SaveAsksForANameOnlyWhenItMust)
{
    struct Case {
        const char* name;
        bool readOnly;
        bool asks;
    } cases[] = {
        {"", false, true},             // never saved: the empty path reads as read-only
        {"ro.dru", true, true},        // read-only
        {".b_keep.dru", false, true},  // a hidden backup ("b_" after the dot)
        {".keep.dru", false, false},   // hidden, another name: saved in place
        {"plain.dru", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKDoc doc;
        fill(doc);
        if (*c.name != '\0') {
            const std::string file = folder + c.name;
            std::ofstream(file) << "old";
            if (c.readOnly)
                ::chmod(file.c_str(), 0444);
            doc.SetPathName(path(c.name).GetString(), FALSE);
        }
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
        doc.OnFileSave();
        const bool asked = !script.shown().empty() && script.shown()[0].kind == platform::DialogKind::FileSave;
        EXPECT_EQ(asked, c.asks);
        if (!c.asks) {
            EXPECT_NE(readBytes(folder + c.name), "old");
            EXPECT_FALSE(doc.IsModified());
        } else {
            EXPECT_TRUE(doc.IsModified());
        }
    }
}

// A drawing opened from a file of another format (as the application opens
// it: path and title the file, the opened path remembered): Save As, Save
// and the close question's save dialog propose the drawing's own format
// beside the source (the source's name with ".dru", in its folder), never
// the source itself; a numbering label's text keeps naming it. A ".dru"
// drawing is proposed by its name as before and saved in place.
TEST_F(DocumentSaveTest, DrawingsOpenedFromOtherFormatsProposeTheirDruBesideTheSource)
{
    struct Case {
        const char* opened;
        const char* proposed;  // the name Save As proposes, in the source's folder when it has a folder
        bool withFolder;
        bool saveAsks;
    } cases[] = {
        {"drawing.dxf", "drawing.dru", true, true},
        {"art.AI", "art.dru", true, true},
        {"plot.plt", "plot.dru", true, true},
        {"g.tap", "g.dru", true, true},
        {"keep.dru", "keep.dru", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        const std::string source = folder + c.opened;
        std::ofstream(source) << "source";
        CKDoc doc;
        fill(doc);
        doc.SetPathName(path(c.opened).GetString(), FALSE);
        doc.SetTitle(path(c.opened).GetString());
        doc.setOpenedFilePath(path(c.opened));
        const CString expected = c.withFolder ? path(c.proposed) : CString(platform::fromUtf8(c.proposed).c_str());
        platform::DialogScript script;
        platform::clearShownFileDialogs();
        script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
        doc.OnFileSaveAs();
        script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
        doc.OnFileSave();
        script.answerButton(platform::DialogKind::MessageBox, IDYES);
        script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
        EXPECT_FALSE(doc.SaveModified());
        const auto shown = platform::shownFileDialogs();
        ASSERT_EQ(shown.size(), c.saveAsks ? 3u : 2u);
        for (const auto& request : shown) {
            EXPECT_FALSE(request.open);
            EXPECT_EQ(request.fileName, expected);
        }
        if (c.saveAsks)
            EXPECT_EQ(readBytes(source), "source");  // Save wrote nothing over the source
        else
            EXPECT_NE(readBytes(source), "source");  // a ".dru" drawing is saved in place
    }
    // A numbering label names the drawing in the source's folder.
    CKDoc doc;
    fill(doc);
    auto* label = new CKJumpFileLabel;
    label->setTextHead(L"A");
    label->setTextMiddle(L"7");
    label->setTextTail(L"B");
    label->setSeparator(L"-");
    doc.getRootCompound()->addChildElement(label);
    label->syncParent(doc.getRootCompound());
    doc.SetPathName(path("drawing.dxf").GetString(), FALSE);
    doc.setOpenedFilePath(path("drawing.dxf"));
    platform::DialogScript script;
    platform::clearShownFileDialogs();
    script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
    doc.OnFileSaveAs();
    ASSERT_EQ(platform::shownFileDialogs().size(), 1u);
    EXPECT_EQ(platform::shownFileDialogs()[0].fileName, path("A-7-B"));
}

TEST_F(DocumentSaveTest, NumberingLabelNamesTheDocument)
{
    CKDoc doc;
    fill(doc);
    auto* label = new CKJumpFileLabel;
    label->setTextHead(L"A");
    label->setTextMiddle(L"7");
    label->setTextTail(L"B");
    label->setSeparator(L"-");
    doc.getRootCompound()->addChildElement(label);
    label->syncParent(doc.getRootCompound());
    CKElement* found = nullptr;
    ASSERT_TRUE(doc.findNumberLabel(found));
    EXPECT_EQ(found, label);
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
    doc.OnFileSaveAs();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(doc.getFileName(), CString(L"A-7-B"));
    EXPECT_EQ(script.shown()[0].filter, CString(L"Orvex(*.dru)|*.dru|TapFile(*.tap)|*.tap|Ai7(*.ai)|*.ai||"));
}

TEST_F(DocumentSaveTest, CloseQuestion)
{
    // A new document whose edits were undone asks nothing.
    {
        CKDoc doc;
        platform::DialogScript script;
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_TRUE(script.shown().empty());
    }
    // An opened document always asks; Cancel in its save dialog keeps it open.
    CKDoc doc;
    doc.SetPathName(path("opened.dru").GetString(), FALSE);
    doc.setOpenedFilePath(path("opened.dru"));
    {
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDYES);
        script.answerButton(platform::DialogKind::FileSave, IDCANCEL);
        EXPECT_FALSE(doc.SaveModified());
        ASSERT_EQ(script.shown().size(), 2u);
        EXPECT_EQ(script.shown()[0].text,
                  CString(L"File 'opened.dru' has been modified, do you want to save before you exit?"));
        EXPECT_EQ(script.shown()[1].filter, CString(L"Orvex(*.dru)|*.dru|TapFile(*.tap)|*.tap||"));
    }
    {
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_EQ(script.shown().size(), 1u);
    }
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDCANCEL);
    EXPECT_FALSE(doc.SaveModified());
}

// A save that cannot write its file (the disk filling up part-way, or its
// flush, close or rename failing) in every format the document writes: the
// earlier file stays byte for byte with nothing beside it, nothing escapes
// the save, one message names the file, and the drawing stays modified with
// its history; the same save without the fault then writes the file and
// clears the mark.
TEST_F(DocumentSaveTest, AFailedWriteInAnyFormatKeepsTheFileAndTheDrawing)
{
    const std::string old = "an earlier file of this name\r\n";
    const std::pair<platform::WriteStage, int> faults[] = {{platform::WriteStage::Write, ENOSPC},
                                                           {platform::WriteStage::Flush, EIO},
                                                           {platform::WriteStage::Close, ENOSPC},
                                                           {platform::WriteStage::Rename, EIO}};
    for (const char* name : {"drawing.dru", "drawing.tap", "drawing.ai"}) {
        const std::string file = folder + name;
        CKDoc doc;
        auto* added = new CKObList;
        auto* p = new CKPath(CKPoint(0, 0));
        p->addSegment(new CKLineTo(CKPoint(40, 30)));
        added->AddTail(p);
        doc.executeOperation(new CKOpAddElements(&doc, nullptr, doc.getRootCompound(), nullptr, added));
        ASSERT_TRUE(doc.IsModified());
        for (const auto& [stage, err] : faults) {
            SCOPED_TRACE(std::string(name) + " at stage " + std::to_string(static_cast<int>(stage)));
            std::ofstream(file, std::ios::binary) << old;
            platform::setWriteStageFault([&, stage = stage, err = err](const std::string& p, platform::WriteStage at) {
                return p == file && at == stage ? err : 0;
            });
            platform::DialogScript script;
            script.answerButton(platform::DialogKind::MessageBox, IDOK);
            EXPECT_FALSE(doc.DoSave(path(name).GetString(), TRUE));
            platform::setWriteFault(nullptr);
            ASSERT_EQ(script.shown().size(), 1u);
            EXPECT_NE(script.shown()[0].text.Find(path(name).GetString()), -1) << script.shown()[0].text.ToUtf8();
            EXPECT_EQ(readBytes(file), old);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
            EXPECT_TRUE(doc.IsModified());
            EXPECT_EQ(doc.getModifyCount(), 1);
            EXPECT_TRUE(doc.canUndo());
        }
        SCOPED_TRACE(name);
        {
            // No earlier file: none is said to be kept, and none is made.
            fs::remove(file);
            platform::setWriteFault([&](const std::string& p) { return p == file ? ENOSPC : 0; });
            platform::DialogScript script;
            script.answerButton(platform::DialogKind::MessageBox, IDOK);
            EXPECT_FALSE(doc.DoSave(path(name).GetString(), TRUE));
            platform::setWriteFault(nullptr);
            ASSERT_EQ(script.shown().size(), 1u);
            EXPECT_NE(script.shown()[0].text.Find(path(name).GetString()), -1) << script.shown()[0].text.ToUtf8();
            EXPECT_EQ(script.shown()[0].text.Find(L"left as it was"), -1) << script.shown()[0].text.ToUtf8();
            EXPECT_FALSE(fs::exists(file));
            EXPECT_TRUE(doc.IsModified());
        }
        EXPECT_TRUE(doc.DoSave(path(name).GetString(), TRUE));
        EXPECT_NE(readBytes(file), old);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(doc.canUndo());
        fs::remove(file);
    }
}

// An AI or G-code export of a drawing with a single-line and a TrueType text,
// a picture and three shapes: each text is written as its outline (the paths
// the job burns, the text's own placement applied) and comes back as those
// paths when the file is imported, shape for shape where the job would burn
// them; the picture, which neither file can hold, is named in a message at
// the save, and the file is written all the same.
TEST_F(DocumentSaveTest, ExportsKeepTextsAsTheirOutlinesAndNameThePicturesLeftOut)
{
    CKDoc doc;
    CKRootCompound* root = doc.getRootCompound();
    ASSERT_TRUE(export_drawing::fill(root, L"/photos/shop front.bmp"));
    const std::vector<CKRect> burned = burned_paths::boxes(root);
    // Three shapes and the letters' strokes and contours.
    ASSERT_GT(burned.size(), 3u + 11u + 2u);

    struct Case {
        const char* name;
        const wchar_t* format;
        double tolerance;  // G-code flattens the letters' curves
    };
    for (const Case& c : {Case{"drawing.ai", L"AI", 1e-4}, Case{"drawing.tap", L"G-code", 0.05}}) {
        SCOPED_TRACE(c.name);
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);
        ASSERT_TRUE(doc.OnSaveDocument(path(c.name)));
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, L"The file " + path(c.name) +
                                              L" holds the drawing's paths and the outlines of its texts; the " +
                                              c.format +
                                              L" format has no form for the rest, which is not in it: the picture "
                                              L"\"shop front.bmp\".");

        CKDoc reader;
        std::unique_ptr<CKRootCompound> back(reader.importFile(path(c.name)));
        ASSERT_NE(back, nullptr);
        const std::vector<CKRect> read = burned_paths::boxes(back.get());
        ASSERT_EQ(read.size(), burned.size());
        // AI keeps x and moves y up by its page's 650 points; G-code keeps both.
        const double dy = std::wstring(c.format) == L"AI" ? -650.0 / 2.83465 : 0.0;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_NEAR(read[i].left, burned[i].left, c.tolerance) << i;
            EXPECT_NEAR(read[i].right, burned[i].right, c.tolerance) << i;
            EXPECT_NEAR(read[i].top, burned[i].top + dy, c.tolerance) << i;
            EXPECT_NEAR(read[i].bottom, burned[i].bottom + dy, c.tolerance) << i;
        }
    }
}
