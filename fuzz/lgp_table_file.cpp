// libFuzzer target: arbitrary bytes as the light-guide-plate table tool's
// settings file. A new table is laid into a shape as the tool lays it: the
// file is read, the pitch tables made from its counts and the grid from its
// margins and options, generated (or refused with its message); OK puts the
// grid into the document and writes the file back, which is read once more.
// Any crash, overrun, undefined conversion, endless loop or run-away
// allocation is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    // A document's budget of 5,000,000 rows and dots and 40,000,000 layout
    // steps (the machine's may be many times that): each input is refused
    // or read within the fuzzer's memory and time.
    CKGenerationBudget::setDocumentLimits(5000000, 40000000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString file = CKLGPTableSetting::getFilePath();
    const std::string path = platform::mapPath(file.GetString());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        CKDoc doc;
        doc.OnNewDocument();
        CKLGPTableDlg tool(nullptr, new CKPath(CKRect(20.0, 30.0, 120.0, 80.0)), nullptr, &doc);
        tool.init();
        tool.click(IDOK);
        if (tool.getResult() != IDOK)
            tool.click(IDCANCEL);
    }
    CKLGPTableSetting back;
    back.read(file.GetString());
    platform::clearShownMessageBoxes();
    return 0;
}
