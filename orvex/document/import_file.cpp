/*
 * Turns a foreign file into a drawing tree and moves such a tree onto the work area. Bitmaps go
 * through the built-in parser; other files are read by a library loaded for the call, and the
 * result is duplicated so that the library can be freed before the tree is handed out. The
 * exceptions caught around the readers end as a message box and a null tree. Placing the tree and
 * wording a failed import are separate calls made on the result.
 */
#include "orvex/document/import_file.h"
#include "orvex/document/path_geometry.h"
#include "orvex/res/string_ids.h"

#include <exception>
#include <memory>

#include "intake/exports.h"
#include "orvex/document/bmp_parser.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

namespace {

// A dot counts only after the last slash: "Plate.DXF" gives ".dxf", while "C:\jobs.v2\plate" gives
// an empty string.
CString lowerExtension(const CString& path)
{
    std::wstring text = static_cast<const wchar_t*>(path);
    const size_t dot = text.rfind(L'.');
    const size_t slash = text.find_last_of(L"/\\");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return CString();
    std::wstring ext = text.substr(dot);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(c));
    return CString(ext.c_str());
}

void showException(const CKException& e)
{
    if (e.getType() == CKException::TYPE_FILE_NOT_FOUND)
        AfxMessageBox(IDS_FILE_NOT_EXIST, MB_OK);
    else
        AfxMessageBox(e.getMessage(), MB_OK);
}

CKRootCompound* importBitmap(const CString& path)
{
    // The exception may arrive by value or by pointer; a caught pointer belongs to the handler,
    // which deletes it.
    try {
        CKBmpParser parser;
        return parser.parse(nullptr, path);
    } catch (CKException& e) {
        showException(e);
    } catch (CKException* e) {
        showException(*e);
        delete e;
    }
    return nullptr;
}

// Calls the library's reader, turning anything it throws into a message:
// a failed read must not take the program down with it.
CKRootCompound* callParse(IntakeParseFunc parse, IKColorPalette* palette, const CString& path, const CString& ext)
{
    try {
        return parse(palette, path, ext);
    } catch (CKException& e) {
        showException(e);
    } catch (CKException* e) {
        showException(*e);
        delete e;
    } catch (CException* e) {
        // An MFC exception is released through its own Delete(), which knows whether the object
        // lives on the heap.
        wchar_t text[256] = L"";
        e->GetErrorMessage(text, 256);
        AfxMessageBox(text, MB_OK);
        e->Delete();
    } catch (const std::exception& e) {
        AfxMessageBox(CString(e.what()), MB_OK);
    } catch (...) {
        AfxMessageBox(CString(L"The drawing could not be read: ") + path, MB_OK);
    }
    return nullptr;
}

} // namespace

void applyCutLayerTable(CKObList* layers, CKObList* table)
{
    if (layers == nullptr || table == nullptr)
        return;
    for (POSITION pos = layers->GetHeadPosition(); pos != nullptr;) {
        CKIndexColor* layer = dynamic_cast<CKIndexColor*>(layers->GetNext(pos));
        if (layer == nullptr)
            continue;
        for (POSITION t = table->GetHeadPosition(); t != nullptr;) {
            CKIndexColor* entry = dynamic_cast<CKIndexColor*>(table->GetNext(t));
            // The low 24 bits alone are compared, so 0x010000FF matches 0x000000FF. The first
            // match ends the search, and a layer without one keeps its settings.
            if (entry != nullptr && (entry->getColor() & 0xFFFFFF) == (layer->getColor() & 0xFFFFFF)) {
                layer->m_CutSetting.copyFrom(entry->m_CutSetting);
                break;
            }
        }
    }
}

CKRootCompound* importDrawing(const CString& path, IKColorPalette* palette, CKObList* layers, CKSetting* setting)
{
    const CString ext = lowerExtension(path);
    // A bitmap returns here, before the layer table and the mirror below.
    if (ext == L".bmp")
        return importBitmap(path);

    HMODULE library = LoadLibraryW(INTAKE_LIBRARY_NAME);
    if (library == nullptr)
        return nullptr;
    // The reader's options have to be set before intake_parse runs. When there are no settings, or
    // the setter is not exported, the library keeps its own.
    if (ext == L".dxf" && setting != nullptr) {
        if (auto set = reinterpret_cast<IntakeSetUnionDxfFunc>(GetProcAddress(library, "intake_setUnionDXF")))
            set(setting->m_dDxfUnionValue, setting->m_bDxfKeepArc ? 1 : 0, setting->m_bDxfKeepText ? 1 : 0,
                setting->m_bDxfKeepMerge ? 1 : 0);
    } else if (ext == L".plt" && setting != nullptr) {
        if (auto set = reinterpret_cast<IntakeSetPltSettingFunc>(GetProcAddress(library, "intake_setPltSetting")))
            set(setting->m_bCorelDraw11 ? 1 : 0, setting->m_bCorelDrawY ? 1 : 0);
    }
    auto parse = reinterpret_cast<IntakeParseFunc>(GetProcAddress(library, "intake_parse"));
    if (parse == nullptr) {
        // Both ways out after a successful load free the library, so its load count stays
        // balanced.
        FreeLibrary(library);
        return nullptr;
    }
    CKRootCompound* read = callParse(parse, palette, path, ext);
    CKRootCompound* copy = nullptr;
    if (read != nullptr) {
        // The library's objects must not outlive the library.
        copy = read->duplicate();
        delete read;
        if (copy != nullptr) {
            copy->syncParent(nullptr);
            if (setting != nullptr) {
                // Has to follow the parse, which is handed the palette the layers belong to.
                applyCutLayerTable(layers, &setting->getCutLayers());
                if (setting->m_iAutoHoriMirror != 0) {
                    // The axis is the middle of the box, so the drawing keeps its place: with left
                    // 10 and right 50 the axis is 30, and x = 10 goes to 50. An invalid box has no
                    // middle, and the drawing stays unmirrored.
                    const CKRect box = copy->getBBox();
                    if (box.isValid()) {
                        CKTransformer mirror;
                        getMirrorTransformer(mirror, false, (box.left + box.right) / 2.0);
                        copy->transform(&mirror);
                    }
                }
            }
        }
    }
    FreeLibrary(library);
    return copy;
}

CString nothingImportedText(const CString& path, CKRootCompound* drawing)
{
    CString text;
    // The path is looked up only when nothing was read; a tree that was read is judged by its
    // contents. When no test applies, the text stays empty.
    if (drawing == nullptr && !PathFileExistsW(path))
        text.Format(L"The file was not found: %s. Nothing was imported.", path.GetString());
    else if (drawing == nullptr)
        text.Format(L"%s could not be read as a drawing: it is damaged, or not a file of its kind. Nothing was "
                    L"imported.",
                    path.GetString());
    else if (drawing->isEmpty() || !drawing->getBBox().isValid())
        text.Format(L"%s holds no drawing: nothing in it has a size to place (the file is empty, or cut short "
                    L"before its drawing). Nothing was imported.",
                    path.GetString());
    return text;
}

void placeOpenedDrawing(CKRootCompound* root, CKSetting* setting)
{
    if (root == nullptr)
        return;
    const CKRect bb = root->getBBox();
    if (!bb.isValid())
        return;
    const CKRect wa = setting != nullptr ? setting->getWorkArea() : noDeviceWorkArea();
    CKDevice* device = setting != nullptr ? setting->getCurrentDevice() : nullptr;
    // Without a device the type is 0, so case 4 is reached only when there is a device to ask.
    const int type = device != nullptr ? device->getStartPositionType() : 0;
    // The left-top offsets, kept for type 0 and unknown types. With a work area from 0 to 1300 and
    // a box from 10 to 110 across, dx is -10 here and 1190 for type 1.
    double dx = wa.left - bb.left, dy = wa.top - bb.top;
    switch (type) {
    case 1:
        dx = wa.right - bb.right;
        dy = wa.top - bb.top;
        break;
    case 2:
        dx = wa.left - bb.left;
        dy = wa.bottom - bb.bottom;
        break;
    case 3:
        dx = wa.right - bb.right;
        dy = wa.bottom - bb.bottom;
        break;
    case 4:
        dx = device->getLaserStartX() - bb.left;
        dy = device->getLaserStartY() - bb.top;
        break;
    default:
        break;
    }
    // The offsets are the third and sixth arguments; the rest is the identity, so size and angle
    // stay.
    CKTransformer move(1.0, 0.0, dx, 0.0, 1.0, dy);
    root->pushDownTransformer(&move);
    root->syncParent(nullptr);
}
