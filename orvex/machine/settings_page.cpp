// The settings pages' contract, procedures and factory (see settings_page.h).
#include "orvex/machine/settings_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/device.h"
#include "orvex/settings/password.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <string>
#include <vector>

CString connectionFailedText()
{
    return L"Connections is failed,please check the communication setting is all right.";
}

void requireConnected(CKSocketIOJobExporter* link)
{
    // A null link counts as not connected, so callers may hand on the pointer they were given.
    if (link == nullptr || !link->isConnected())
        throw CKException(connectionFailedText());
}

void readControllerBlock(CKSocketIOJobExporter* link, CKArmCmdIO& io, const CKArmLinkCommand& read,
                         ArmReplyHandler handler, std::span<BYTE> block)
{
    requireConnected(link);
    CKArmLinkPackets packets(read);
    io.setReplyHandler(handler);
    if (!io.exchangeRetry(link, packets.request(), packets.reply(), 1))
        throw CKException(io.getMessage());
    // The span alone sets how many bytes are copied, so it must be sized for the same read
    // command: the reply has to hold ARM_PARAMETER_BLOCK_OFFSET plus block.size() bytes.
    std::copy_n(packets.reply().begin() + ARM_PARAMETER_BLOCK_OFFSET, block.size(), block.begin());
}

void writeParameterPacket(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io, bool toFile,
                          const CKArmLinkCommand& write, ArmReplyHandler handler, std::span<BYTE> packet)
{
    // In file mode the link, the write command and the handler are not used, so link may be null
    // there, but file must be set. Either way the packet goes out as the caller built it.
    if (toFile) {
        if (!io.writeCommand(static_cast<IKPacketFile*>(file), packet))
            throw CKException(io.getMessage());
        return;
    }
    CKArmLinkPackets packets(write);
    io.setReplyHandler(handler);
    if (!io.exchangeRetry(link, packet, packets.reply(), 1))
        throw CKException(io.getMessage());
}

bool runControllerProcedure(platform::CDialogModel& page, int button, const CString& host, int port,
                            int timeoutMs, const ControllerOperation& op)
{
    if (button != 0)
        page.enable(button, false);
    // Becomes true only after op has returned normally, so an operation reports failure by
    // throwing CKException; one that just returns early counts as done.
    bool done = false;
    {
        // The inner block ends the life of the link and the engine, so the page's button comes
        // back only once this link is gone.
        CKSocketIOJobExporter link(host, port, timeoutMs);
        // A negative time-out is raised to 0 first, because -1 cast to UINT would become
        // 4294967295.
        CKArmCmdIO io(static_cast<UINT>(std::max(timeoutMs, 0)));
        try {
            link.connectWithWait();
            // Turns a connect that ended without a link into the exception shown below, before op
            // can use the link.
            requireConnected(&link);
            op(&link, io);
            done = true;
        } catch (const CKException& e) {
            page.messageBox(e.getMessage(), MB_OK);
        }
        link.closeConnection();
    }
    if (button != 0)
        page.enable(button, true);
    return done;
}

bool runDeviceProcedure(platform::CDialogModel& page, int button, const CKDevice& device,
                        const ControllerOperation& op)
{
    return runControllerProcedure(page, button, device.getIpAddressText(), device.getPort(),
                                  device.getNetSetting()->m_iTimeout, op);
}

bool runFileProcedure(platform::CDialogModel& page, int button, bool output, const FileOperation& op)
{
    if (button != 0)
        page.enable(button, false);
    CKOpUsp file;
    // A true answer needs two things: op returned without a CKException and close() then
    // succeeded, so a file that fails on closing counts as not done.
    bool done = false;
    if (output ? file.create() : file.openForRead()) {
        CKArmCmdIO io(0);
        try {
            op(file, io);
            done = true;
        } catch (const CKException& e) {
            page.messageBox(e.getMessage(), MB_OK);
        }
        // A file written whole replaces an earlier one; one that failed
        // part-way is dropped, the earlier file kept.
        if (done)
            done = file.close();
        else
            file.abandon();
    }
    if (button != 0)
        page.enable(button, true);
    return done;
}

bool askSettingsPassword(platform::CDialogModel& page)
{
    CKPassWord password;
    if (!password.preparePasswordFile())
        return false;
    // A dialog dismissed any other way than by its OK (closed, or nothing
    // there to show it) grants nothing.
    return page.runModal(password) == IDOK && password.isPassed();
}

bool confirmReadin(platform::CDialogModel& page)
{
    return page.messageBox(156, MB_OKCANCEL) == IDOK;
}

bool updateDataFromControls(platform::CDialogModel& dialog)
{
    return dialog.updateData(true);
}

// ------------------------------------------------------------------ factory

const std::vector<CKSpecificPageKind>& specificPageKinds()
{
    // The first matching row wins, so moving a row can change the page of a device that passes
    // more than one test. A device with a focusing head that also passes a model test above gets
    // that model's page. className must equal the name its maker is registered under.
    static const std::vector<CKSpecificPageKind> kinds = {
        {"isRdController", &CKDevice::isRdController, "CKRDOtherdlg", 362},
        {"isXabOx", &CKDevice::isXabOx, "CKXABAdvancedSettingDlg", 270},
        {"isFynOx", &CKDevice::isFynOx, "CKFYNSettingDlg", 338},
        {"isQyOx", &CKDevice::isQyOx, "CKJOVAdvancedSettingdlg", 297},
        {"isRgd", &CKDevice::isRgd, "CKRGXAdvancedSettingDlg", 298},
        {"isQizOx", &CKDevice::isQizOx, "CKFocusHeadDlg", 255},
        {"isUNrtaOx", &CKDevice::isUNrtaOx, "CKUTORQSettingDlg", 303},
        {"isGTorqOx", &CKDevice::isGTorqOx, "CKGTORQAdvancedeSettingdlg", 344},
        {"isGuTorqOx", &CKDevice::isGuTorqOx, "CKTWYAdvancedSettingDlg", 336},
        {"isUTorqOx", &CKDevice::isUTorqOx, "CKUTORQSettingDlg", 303},
        {"hasFocusHead", &CKDevice::hasFocusHead, "CKScanParaSettingDlg", 263},
    };
    return kinds;
}

const CKSpecificPageKind* findSpecificPageKind(const CKDevice& device)
{
    for (const CKSpecificPageKind& kind : specificPageKinds())
        if ((device.*kind.matches)())
            return &kind;
    return nullptr;
}

namespace {

std::map<std::string, SpecificPageMaker>& pageMakers()
{
    // Created on first use, so code that registers a maker during static initialisation finds the
    // map ready whatever the order of the source files.
    static std::map<std::string, SpecificPageMaker> makers;
    return makers;
}

} // namespace

void registerSpecificPageMaker(const char* className, SpecificPageMaker maker)
{
    // A second maker under the same name replaces the first. The key is a std::string copy, so
    // className need not outlive the call.
    pageMakers()[className] = std::move(maker);
}

// ------------------------------------------------------- CKSpecificSetting

CKSpecificSetting::CKSpecificSetting(CKSetting* setting, CKDevice* device)
    : platform::CDialogModel(IDD_SPECIFIC_SETTING), m_pSetting(setting), m_pDevice(device)
{
}

CKSpecificSetting::~CKSpecificSetting()
{
    // m_pShown points into m_Pages, so it is cleared before the pages are destroyed.
    m_pShown = nullptr;
    m_Pages.clear();
}

// Goes from the device to its row and from the row's class name to the maker. The caller owns the
// returned page, which starts hidden until showDevicePage shows it.
CKSpecialDialog* CKSpecificSetting::createPage(CKSetting* setting, CKDevice* device)
{
    if (device == nullptr)
        return nullptr;
    const CKSpecificPageKind* kind = findSpecificPageKind(*device);
    if (kind == nullptr)
        return nullptr;
    auto it = pageMakers().find(kind->className);
    if (it == pageMakers().end())
        return nullptr;
    CKSpecialDialog* page = it->second(setting, device);
    if (page != nullptr) {
        page->init();
        page->showWindow(false);
    }
    return page;
}

void CKSpecificSetting::onInitDialog()
{
    if (m_pSetting == nullptr)
        return;
    for (int i = 0; i < m_pSetting->getDeviceCount(); ++i)
        if (CKDevice* device = m_pSetting->getUsableDevice(i))
            addPage(device, m_pSetting);
}

void CKSpecificSetting::addPage(CKDevice* device, CKSetting* setting)
{
    // The duplicate test keeps an existing page: reset() with a second one would delete it while
    // m_pShown might still point to it. A device without a page gets no map entry.
    if (device == nullptr || m_Pages.count(device) != 0)
        return;
    if (CKSpecialDialog* page = createPage(setting, device))
        m_Pages[device].reset(page);
}

void CKSpecificSetting::removePage(CKDevice* device)
{
    auto it = m_Pages.find(device);
    if (it != m_Pages.end())
        m_Pages.erase(it);
    // The erased page may have been the shown one, and erase deletes it, so the bare pointer must
    // not be kept.
    m_pShown = nullptr;
}

CKSpecialDialog* CKSpecificSetting::findPage(CKDevice* device) const
{
    auto it = m_Pages.find(device);
    return it == m_Pages.end() ? nullptr : it->second.get();
}

void CKSpecificSetting::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    // Assigned first, because currentPage() looks the page up by m_pDevice. No page is made here;
    // that is the work of addPage.
    m_pDevice = device;
    showDevicePage();
    if (CKSpecialDialog* page = currentPage())
        page->enableControls();
}

void CKSpecificSetting::showDevicePage()
{
    if (m_pDevice == nullptr)
        return;
    CKSpecialDialog* page = currentPage();
    if (page != nullptr)
        page->showWindow(true);
    // Hides the previous page, also when the new device has none. The second test keeps a repeated
    // call for the same device from hiding the page just shown.
    if (m_pShown != nullptr && m_pShown != page)
        m_pShown->showWindow(false);
    m_pShown = page;
}

bool CKSpecificSetting::updatePageData(bool save)
{
    CKSpecialDialog* page = currentPage();
    return page == nullptr || page->updateData(save);
}

int CKSpecificSetting::saveRecord()
{
    if (CKSpecialDialog* page = currentPage())
        page->saveRecord();
    return 0;
}

void CKSpecificSetting::readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    if (CKSpecialDialog* page = currentPage())
        page->readParameters(link, io);
}

int CKSpecificSetting::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    CKSpecialDialog* page = currentPage();
    return page == nullptr ? 0 : page->writeParameters(link, file, io);
}

void CKSpecificSetting::enableControls()
{
    if (CKSpecialDialog* page = currentPage())
        page->enableControls();
}

void CKSpecificSetting::setToFileMode(int flag)
{
    // Goes to every page, not just the current one, so that the flag holds after a change of
    // device.
    for (auto& [device, page] : m_Pages)
        page->setToFile(flag);
}
