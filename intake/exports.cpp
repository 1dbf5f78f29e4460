// The library's six exported functions.
#include "intake/exports.h"

#include "intake/ai_file.h"
#include "intake/dst_file.h"
#include "intake/dxf_reader.h"
#include "intake/dxf_writer.h"
#include "intake/import_setting.h"
#include "intake/import_text.h"
#include "intake/plotter_file.h"
#include "intake/tap_file.h"
#include "platform/message_box.h"
#include "shapecore/model/root_compound.h"

extern "C" {

// The extension alone picks the reader; the path is not consulted, and ".DXF" falls through to
// null. The settings are read during the call, so the setters must run before it.
__attribute__((visibility("default"))) CKRootCompound* intake_parse(IKColorPalette* palette, const CString& path,
                                                                    CString extension)
{
    // The extension is compared exactly: the caller lowers its case.
    const CKImportSetting& setting = importSetting();
    if (extension == L".tap")
        return readTapFile(palette, path);
    if (extension == L".plt") {
        CKPltParser reader(setting.m_bCorelDraw11, setting.m_bVerticalMirror);
        CKImportText text;
        // The callback holds text by reference, so text has to stay alive until parse returns. Its
        // second argument is not used.
        reader.setGlyphSource([&text](std::string_view ch, const CString&, int colorIndex) {
            return text.outlineChar(ch, colorIndex);
        });
        return reader.parse(palette, path);
    }
    if (extension == L".dxf") {
        // The scale comes from effectiveDxfScale, not straight from the stored field, while the
        // three flags are passed as stored.
        CKDxfFrontEnd reader(setting.effectiveDxfScale(), setting.m_bDxfKeepArcs, setting.m_bDxfDropText,
                             setting.m_bDxfMergeOpen);
        return reader.read(palette, path);
    }
    if (extension == L".dst") {
        CKDstFileParser reader;
        return reader.parse(palette, path);
    }
    if (extension == L".hpg") {
        // Takes the same two flags as the ".plt" reader, but gets no glyph source.
        CKHPGParser reader(setting.m_bCorelDraw11, setting.m_bVerticalMirror);
        return reader.parse(palette, path);
    }
    if (extension == L".ai") {
        CKAIFileParser reader;
        CKImportText text;
        reader.setTextOutliner([&text](const CString& string, double height, double spacing) {
            return text.outlineText(string, height, spacing);
        });
        return reader.parse(palette, path);
    }
    return nullptr;
}

// Overwrites all four DXF values in the shared settings without checking them; they hold for later
// ".dxf" reads until set again.
__attribute__((visibility("default"))) void intake_setUnionDXF(double scale, BYTE keepArcs, BYTE dropText,
                                                              BYTE mergeOpen)
{
    CKImportSetting& setting = importSetting();
    setting.m_dDxfScale = scale;
    setting.m_bDxfKeepArcs = keepArcs;
    setting.m_bDxfDropText = dropText;
    setting.m_bDxfMergeOpen = mergeOpen;
}

// Affects later ".plt" and ".hpg" reads and leaves the DXF values alone.
__attribute__((visibility("default"))) void intake_setPltSetting(BYTE corelDraw11, BYTE verticalMirror)
{
    CKImportSetting& setting = importSetting();
    setting.m_bCorelDraw11 = corelDraw11;
    setting.m_bVerticalMirror = verticalMirror;
}

// A file that cannot be created or written raises the platform's file
// exception (CFileException*) to the caller.
__attribute__((visibility("default"))) void intake_writeTapFile(CString path, CKCompound* root)
{
    writeTapFile(path, root);
}

// Failures are told in a message box; nothing leaves the call.
__attribute__((visibility("default"))) bool intake_writeDxfFile(CString path, CKCompound* root)
{
    // A new writer for each call, so no entities or handle numbers carry over from an earlier
    // file, and its arc fit buffers are freed on return.
    CKDxfWriter writer;
    return writer.write(path, root);
}

__attribute__((visibility("default"))) bool intake_saveAIFile(CString path, CKObList* elements, IKColorPalette* palette)
{
    CKAIFileParser writer;
    if (writer.saveFile(path, elements, palette))
        return true;
    // The reason is kept in the writer, so it is asked of the same object that ran saveFile. An
    // empty list gives a silent false; any other error shows its text before the same answer.
    if (writer.getSaveError() != CKAIFileParser::SaveError::EmptyList)
        AfxMessageBox(writer.getSaveErrorText(path).GetString(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

} // extern "C"
