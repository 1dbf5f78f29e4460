// The System Setting dialog (see console_dialog.h).
#include "orvex/machine/console_dialog.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/machine/op_usp.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/exception.h"

#include <algorithm>

namespace {

using Slot = CKConsoleDlg::Slot;

// A static inside a function is built at its first use, so pages can register from the static
// initialisers of other files in any order. Entries without a maker stay empty.
std::array<CKConsoleDlg::PageMaker, CKConsoleDlg::SLOT_COUNT>& makers()
{
    static std::array<CKConsoleDlg::PageMaker, CKConsoleDlg::SLOT_COUNT> table;
    return table;
}

CKConsoleDlg::AppHooks& appHooks()
{
    static CKConsoleDlg::AppHooks hooks;
    return hooks;
}

// An unset hook counts as having no main window.
bool hasMainWindow()
{
    return appHooks().hasMainWindow && appHooks().hasMainWindow();
}

// The answer is compared with the device's family, so a page is given a device only when both
// belong together.
bool isRdSlot(Slot slot)
{
    switch (slot) {
    case CKConsoleDlg::RD_MOTOR:
    case CKConsoleDlg::RD_MOTION:
    case CKConsoleDlg::RD_NETWORK:
    case CKConsoleDlg::RD_FIRMWARE:
    case CKConsoleDlg::RD_LASER:
        return true;
    default:
        return false;
    }
}

// The pages that always get the given device, whatever its family.
bool alwaysGetsDevice(Slot slot)
{
    return slot == CKConsoleDlg::NETWORK || slot == CKConsoleDlg::LASER || slot == CKConsoleDlg::MODE ||
           slot == CKConsoleDlg::MOTION || slot == CKConsoleDlg::FIRMWARE;
}

} // namespace

// A second maker for the same slot replaces the first. The constructor calls the makers, so a
// dialog that already exists does not notice a later registration.
void CKConsoleDlg::registerPageMaker(Slot slot, PageMaker maker)
{
    makers()[slot] = std::move(maker);
}

CKConsoleDlg::PageMaker CKConsoleDlg::pageMaker(Slot slot)
{
    return makers()[slot];
}

void CKConsoleDlg::setAppHooks(AppHooks hooks)
{
    appHooks() = std::move(hooks);
}

// The numbers stand in the order of the Slot values; a new slot needs its number at the same
// position. SLOT_COUNT itself is no valid argument.
UINT CKConsoleDlg::slotTemplate(Slot slot)
{
    static const UINT templates[SLOT_COUNT] = {385, 291, 175, 166, 292, 165, 296, 163, 164, 101, 360, 366};
    return templates[slot];
}

// The order here is the order of the tabs. Other methods use a tab's index directly as an index
// into this list, so setupPages must add the tabs in exactly this order and without gaps.
const std::vector<CKConsoleDlg::Tab>& CKConsoleDlg::tabsOf(bool rd)
{
    static const std::vector<Tab> own = {
        {MOTOR, IDS_TAB_BASIC}, {MOTION, IDS_TAB_MOTION},     {NETWORK, IDS_TAB_COMMUNICATION}, {LASER, IDS_TAB_LASER},
        {MODE, IDS_TAB_OPTION}, {FIRMWARE, IDS_TAB_FIRMWARE}, {SPECIFIC, IDS_TAB_OTHERS}};
    static const std::vector<Tab> rdTabs = {{RD_MOTOR, IDS_TAB_BASIC},           {RD_MOTION, IDS_TAB_MOTION},
                                            {RD_NETWORK, IDS_TAB_COMMUNICATION}, {RD_LASER, IDS_TAB_LASER},
                                            {RD_FIRMWARE, IDS_TAB_FIRMWARE},     {SPECIFIC, 169}};
    return rd ? rdTabs : own;
}

CKConsoleDlg::CKConsoleDlg(CKSetting* setting, CKDevice* device, int startPage)
    : platform::CDialogModel(IDD_CONSOLE), m_Tabs(*this, ID_TAB), m_pSetting(setting), m_pDevice(device),
      m_iStartPage(startPage)
{
    // Without a given device the setting's current one is edited. It may still be null after this,
    // and the later methods allow for that.
    if (m_pDevice == nullptr && m_pSetting != nullptr)
        m_pDevice = m_pSetting->getCurrentDevice();
    const bool rd = m_pDevice != nullptr && m_pDevice->isRdController();
    for (int s = 0; s < SLOT_COUNT; ++s) {
        const Slot slot = static_cast<Slot>(s);
        // The device-specific part is an object of its own, made after the loop.
        if (slot == SPECIFIC)
            continue;
        CKDevice* given = nullptr;
        // A page of the other family gets null unless it is one of those that take any device:
        // with an rd device the MOTOR page starts empty, while NETWORK and LASER still get the
        // device.
        if (m_pDevice != nullptr && (alwaysGetsDevice(slot) || isRdSlot(slot) == rd))
            given = m_pDevice;
        if (makers()[s])
            m_Pages[s] = makers()[s](m_pSetting, given);
        // A slot without a maker, or whose maker made nothing, gets an empty model, so that the
        // loops over all slots find a model there.
        if (!m_Pages[s])
            m_EmptyPages[s] = std::make_unique<platform::CDialogModel>(0);
    }
    m_pSpecific = std::make_unique<CKSpecificSetting>(m_pSetting, m_pDevice);
    if (m_pDevice != nullptr) {
        m_sParaFilePath = m_pDevice->m_sParaFilePath;
        // The state of the records before any editing; releaseEditedRecords compares against it
        // later.
        m_Before.emplace(m_pDevice, m_pDevice->recordImages());
    }
    setToFileMode(0);
}

CKConsoleDlg::~CKConsoleDlg() = default;

// The specific part, the made page or the empty model in its place, in this order.
platform::CDialogModel* CKConsoleDlg::slotModel(Slot slot) const
{
    if (slot == SPECIFIC)
        return m_pSpecific.get();
    if (m_Pages[slot])
        return m_Pages[slot]->pageModel();
    return m_EmptyPages[slot].get();
}

// False for an rd device and also when there is no device, so it serves as the null test as well.
bool CKConsoleDlg::isOwnDevice() const
{
    return m_pDevice != nullptr && !m_pDevice->isRdController();
}

void CKConsoleDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.check(ID_LOAD_SAVE_FILE, m_iLoadSaveFile);
}

void CKConsoleDlg::onInitDialog()
{
    // All slots are set up, not just those of the present family, because selecting another device
    // in the tree can bring the other family's pages in without a new start. They stay hidden
    // until their tab shows them.
    for (int s = 0; s < SLOT_COUNT; ++s) {
        platform::CDialogModel* model = slotModel(static_cast<Slot>(s));
        model->init();
        model->showWindow(false);
    }
    // initContents: the tree (which binds the edited device), the pages,
    // the buttons.
    fillDeviceTree();
    setupPages(m_pDevice);
    enableButtons();
    // A start page outside the tabs is ignored, and the page chosen by the set-up stays.
    if (m_iStartPage >= 0 && m_iStartPage < m_Tabs.getPageCount()) {
        m_Tabs.setActivePage(m_iStartPage);
        m_pSpecific->showDevicePage();
    }
    setToFileMode(m_iLoadSaveFile);
    updateData(false);
}

// ------------------------------------------------------------------ tree

void CKConsoleDlg::fillDeviceTree()
{
    // The tree is kept flat: one root without a device, then each device at level 1 followed by
    // its pages at level 2. A first device with seven tabs takes nodes 1 to 8, so the second one
    // stands at 9.
    m_Tree.clear();
    m_iSelectedNode = -1;
    m_Tree.push_back({LoadString(IDS_TAB_DEVICE_INFO), 0, nullptr, -1});
    int select = -1;
    if (m_pSetting != nullptr) {
        for (int i = 0; i < m_pSetting->getDeviceCount(); ++i) {
            CKDevice* device = m_pSetting->getDevice(i);
            CString label;
            label.Format(L"%s(%d)", device->getName().GetString(), device->getTypeCode());
            if (device == m_pDevice)
                select = static_cast<int>(m_Tree.size());
            m_Tree.push_back({label, 1, device, -1});
            for (const Tab& tab : tabsOf(device->isRdController()))
                m_Tree.push_back({LoadString(tab.caption), 2, device, tab.slot});
        }
    }
    // The items must be in the list before one can be selected. Selecting the device's node also
    // binds it and sets up its pages.
    showTree();
    if (select >= 0)
        selectNode(select);
}

void CKConsoleDlg::showTree()
{
    resetItems(ID_TREE);
    // The level shows as two blanks each, so a page is indented by four. One item goes in for each
    // node, which keeps list index and node index equal.
    for (const Node& n : m_Tree)
        addItem(ID_TREE, CString(L' ', 2 * n.level) + n.text);
    setSel(ID_TREE, m_iSelectedNode);
}

// An index outside the tree is ignored. The root only moves the selection and leaves the edited
// device as it is; a device or page node makes its device the edited one.
void CKConsoleDlg::selectNode(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Tree.size()))
        return;
    m_iSelectedNode = index;
    setSel(ID_TREE, index);
    const Node node = m_Tree[static_cast<size_t>(index)];
    if (node.device == nullptr)
        return;
    // The tabs are rebuilt for the node's family first, because the search below yields an index
    // that is only right for that family's list.
    setupPages(node.device);
    if (node.level == 2) {
        const auto& tabs = tabsOf(node.device->isRdController());
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].slot == node.slot)
                m_Tabs.setActivePage(static_cast<int>(i));
        if (node.slot == SPECIFIC)
            m_pSpecific->showDevicePage();
    }
    // Binding comes after the tabs are chosen. A device whose node is selected again is bound
    // again, which sets its file box back to the stored value.
    bindDevice(node.device);
    enableButtons();
}

// ------------------------------------------------------------------ tabs

CString CKConsoleDlg::tabCaption(int index) const
{
    return getItem(ID_TAB, index);
}

void CKConsoleDlg::selectTab(int index)
{
    // A negative answer means the tab was not opened, and then the specific part is left alone
    // too.
    if (m_Tabs.setActivePage(index) < 0)
        return;
    m_pSpecific->showDevicePage();
}

// SLOT_COUNT is the answer for no page: no device, no tabs, or no active tab.
CKConsoleDlg::Slot CKConsoleDlg::shownSlot() const
{
    if (m_pDevice == nullptr || m_Tabs.getPageCount() == 0)
        return SLOT_COUNT;
    const auto& tabs = tabsOf(m_pDevice->isRdController());
    const int i = m_Tabs.getActivePage();
    return i >= 0 && i < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(i)].slot : SLOT_COUNT;
}

platform::CDialogModel* CKConsoleDlg::shownPage() const
{
    return tabPage(m_Tabs.getActivePage());
}

// The index is checked against both the tabs and the family's list, and null is returned outside
// of either. The specific tab answers with the page it shows for the device, or with its container
// while it shows none.
platform::CDialogModel* CKConsoleDlg::tabPage(int index) const
{
    if (m_pDevice == nullptr || index < 0 || index >= m_Tabs.getPageCount())
        return nullptr;
    const auto& tabs = tabsOf(m_pDevice->isRdController());
    if (index >= static_cast<int>(tabs.size()))
        return nullptr;
    const Slot slot = tabs[static_cast<size_t>(index)].slot;
    if (slot == SPECIFIC)
        return m_pSpecific->shownPage() != nullptr ? static_cast<platform::CDialogModel*>(m_pSpecific->shownPage())
                                                  : m_pSpecific.get();
    return slotModel(slot);
}

void CKConsoleDlg::setupPages(CKDevice* device)
{
    // The page models are only taken off the tabs and put on again; they are not made anew.
    // Without a device the tabs stay empty.
    m_Tabs.removeAllPages();
    if (device == nullptr)
        return;
    const bool rd = device->isRdController();
    for (const Tab& tab : tabsOf(rd))
        m_Tabs.addPage(LoadString(tab.caption), slotModel(tab.slot), slotTemplate(tab.slot));
    // An rd device offers neither the file nor the read and output of everything, so these three
    // controls are hidden for it.
    for (int id : {ID_LOAD_SAVE_FILE, ID_OUTPUT_ALL, ID_READ_ALL})
        show(id, !rd);
    m_Tabs.initPages();
}

// Makes the device the edited one and hands it to the pages of its family. Null is allowed: then
// only the specific part is told, and callers have to clear the other pages themselves, as
// onDelete does.
void CKConsoleDlg::bindDevice(CKDevice* device)
{
    m_pDevice = device;
    if (device != nullptr) {
        // Recorded at the first binding only. Taking the images again on a return to the device
        // would count its earlier changes as the starting state.
        if (m_Before.count(device) == 0)
            m_Before.emplace(device, device->recordImages());
        m_iLoadSaveFile = device->m_bParaToFile ? 1 : 0;
        m_sParaFilePath = device->m_sParaFilePath;
        const bool rd = device->isRdController();
        for (const Tab& tab : tabsOf(rd))
            if (tab.slot != SPECIFIC && m_Pages[tab.slot])
                m_Pages[tab.slot]->setDevice(device);
    }
    m_pSpecific->setDevice(device);
    // The pages go to the file or the controller as the box the device
    // brings back says.
    setToFileMode(m_iLoadSaveFile);
    updateData(false);
}

// Add is not in the list: with no device left it is the way to get one.
void CKConsoleDlg::enableButtons()
{
    const bool on = m_pDevice != nullptr;
    // The casts give the ids one common type, which the braced list needs.
    for (int id : {int(ID_DELETE), int(ID_READ_ALL), int(ID_OUTPUT_ALL), int(ID_APPLY), int(ID_LOAD_SAVE_FILE), IDOK})
        enable(id, on);
}

// Does nothing for an rd device or without a device.
void CKConsoleDlg::setToFileMode(int state)
{
    if (!isOwnDevice())
        return;
    for (Slot slot : {MOTOR, NETWORK, LASER, MODE, MOTION})
        if (m_Pages[slot])
            m_Pages[slot]->setToFileMode(state);
    m_pSpecific->setToFileMode(state);
}

// Stops at the first page that refuses, so the order decides which page gets to complain. The
// specific part comes last and is not asked once another page has failed.
bool CKConsoleDlg::validatePages()
{
    const std::vector<Slot> order = m_pDevice != nullptr && m_pDevice->isRdController()
                                        ? std::vector<Slot>{RD_MOTOR, RD_LASER, RD_MOTION}
                                        : std::vector<Slot>{NETWORK, MOTOR, LASER, MODE, MOTION};
    for (Slot slot : order)
        if (m_Pages[slot] && !m_Pages[slot]->validate())
            return false;
    return m_pSpecific->updatePageData(true);
}

// Gives -1 for a device that is not in the list and also for null, unless the list itself holds a
// null.
int CKConsoleDlg::indexOfDevice(CKDevice* device) const
{
    if (m_pSetting == nullptr)
        return -1;
    for (int i = 0; i < m_pSetting->getDeviceCount(); ++i)
        if (m_pSetting->getDevice(i) == device)
            return i;
    return -1;
}

// -------------------------------------------------------------- commands

void CKConsoleDlg::onApply()
{
    if (m_pDevice == nullptr || !validatePages())
        return;
    m_pDevice->m_bParaToFile = m_iLoadSaveFile != 0;
    m_pDevice->m_sParaFilePath = m_sParaFilePath;
    const std::vector<Slot> order = m_pDevice->isRdController()
                                        ? std::vector<Slot>{RD_MOTION, RD_NETWORK, RD_MOTOR, RD_LASER}
                                        : std::vector<Slot>{NETWORK, MOTOR, LASER, MODE, MOTION};
    for (Slot slot : order)
        if (m_Pages[slot])
            m_Pages[slot]->storeToDevice();
    m_pSpecific->saveRecord();
    releaseEditedRecords();
}

// Has to run after the pages have stored, since it compares the device with the images from before
// the editing. A device without images is passed over.
void CKConsoleDlg::releaseEditedRecords()
{
    if (m_pDevice == nullptr)
        return;
    const auto before = m_Before.find(m_pDevice);
    if (before != m_Before.end())
        m_pDevice->releaseChangedFiles(before->second);
}

bool CKConsoleDlg::makeCurrent()
{
    // A device that is not in the list cannot be made current (the list's
    // own rule would take position 0 for it).
    const int index = indexOfDevice(m_pDevice);
    return m_pSetting != nullptr && index >= 0 && m_pSetting->setCurrentDevice(index);
}

// The close is only posted when there is a main window to receive it; without one the quit flag
// keeps its value.
void CKConsoleDlg::quitApplication()
{
    if (hasMainWindow()) {
        m_bQuit = 1;
        if (appHooks().postClose)
            appHooks().postClose();
    }
}

// Without a device, OK leaves the program. Otherwise the device is made current first; if that
// fails, or a page refuses its values, the dialog stays open and nothing is stored.
void CKConsoleDlg::onOK()
{
    if (m_pDevice == nullptr) {
        quitApplication();
        endDialog(IDOK);
        return;
    }
    if (!makeCurrent()) {
        m_bQuit = 1;
        return;
    }
    m_bQuit = 0;
    if (!validatePages())
        return;
    m_pDevice->m_bParaToFile = m_iLoadSaveFile != 0;
    m_pDevice->m_sParaFilePath = m_sParaFilePath;
    const std::vector<Slot> order = m_pDevice->isRdController()
                                        ? std::vector<Slot>{RD_MOTOR, RD_MOTION, RD_NETWORK, RD_LASER}
                                        : std::vector<Slot>{NETWORK, MOTOR, LASER, MODE, MOTION};
    for (Slot slot : order)
        if (m_Pages[slot])
            m_Pages[slot]->storeToDevice();
    m_pSpecific->saveRecord();
    // Confirmed by the operator: a file found damaged at the start is
    // written when its record was changed in the pages; the others stay as
    // they are until their own records are saved.
    releaseEditedRecords();
    // Saved last, so that it sees the stored values and the files released just before.
    m_pDevice->save(m_pDevice->getId());
    endDialog(IDOK);
}

// Nothing is checked or stored, but the edited device still becomes the current one. If it cannot,
// the quit flag is set and the main window is asked to close. The dialog ends in every case.
void CKConsoleDlg::onCancel()
{
    if (m_pDevice != nullptr) {
        if (makeCurrent()) {
            m_bQuit = 0;
        } else {
            m_bQuit = 1;
            if (hasMainWindow() && appHooks().postClose)
                appHooks().postClose();
        }
        endDialog(IDCANCEL);
        return;
    }
    quitApplication();
    endDialog(IDCANCEL);
}

void CKConsoleDlg::onAdd()
{
    if (m_pSetting == nullptr)
        return;
    // The name and the machine type; the list starts at the edited
    // device's type.
    CKNewDeviceDlg input(LoadString(IDS_ENTER_ID), m_pDevice != nullptr ? m_pDevice->getTypeCode() : DEFAULT_TYPE_CODE);
    if (runModal(input) != IDOK)
        return;
    CString name = input.getTextValue();
    // Blanks around the name are dropped before both tests, so a name of blanks counts as empty
    // and a padded one cannot pass as a new name.
    name.Trim(L' ');
    if (name.IsEmpty()) {
        messageBox(IDS_ID_EMPTY, MB_OK);
        return;
    }
    if (m_pSetting->findDevice(name) != nullptr) {
        messageBox(IDS_ID_USED, MB_OK);
        return;
    }
    auto* device = new CKDevice(input.getTypeCode(), name);
    device->loadDefaultParameters(L"");
    m_pSetting->addDevice(device);
    // The id is the position in the list: with two devices there already, the new one gets id 2
    // and becomes current.
    device->setId(m_pSetting->getDeviceCount() - 1);
    m_pSetting->setCurrentDevice(m_pSetting->getDeviceCount() - 1);
    m_pDevice = device;
    // The member already points at the new device, so filling the tree also selects and binds it.
    fillDeviceTree();
    m_pSpecific->addPage(device, m_pSetting);
    m_pSpecific->showDevicePage();
    setupPages(m_pDevice);
    enableButtons();
    m_pSetting->saveDevices();
}

void CKConsoleDlg::onDelete()
{
    if (m_pDevice == nullptr || m_pSetting == nullptr)
        return;
    if (messageBox(IDS_DELETE_DEVICE, MB_OKCANCEL) != IDOK)
        return;
    CKDevice* gone = m_pDevice;
    // The position is taken while the device is still in the list; it is needed after the removal
    // for the neighbour and for the folder.
    const int index = indexOfDevice(gone);
    // The images are keyed by the pointer. Left behind, they could be taken for those of a later
    // device that happens to get the same address.
    m_Before.erase(gone);
    m_pSpecific->removePage(gone);
    // The pages let go of the device before it is deleted.
    m_pDevice = nullptr;
    for (auto& page : m_Pages)
        if (page)
            page->setDevice(nullptr);
    m_pSpecific->setDevice(nullptr);
    const int current = m_pSetting->removeDevice(index);
    m_pSetting->renumberDevices();
    // The dialog goes on with the device that moved into the deleted place,
    // or the new last one when the last was deleted.
    const int count = m_pSetting->getDeviceCount();
    // Of three devices, deleting position 1 goes on with position 1, the former third; deleting
    // position 2 gives min(2, 1) = 1, the new last one. With none left the dialog goes on without
    // a device.
    bindDevice(count > 0 ? m_pSetting->getDevice(std::min(index, count - 1)) : nullptr);
    setupPages(m_pDevice);
    fillDeviceTree();
    enableButtons();
    if (appHooks().stopStatusPolling)
        appHooks().stopStatusPolling();
    m_pSetting->setCurrentDevice(current);
    m_pSetting->removeDeviceFolder(index);
}

void CKConsoleDlg::onReadAll()
{
    // Off while the reading runs, so that a second click cannot start another; it comes back on
    // after a refused question too.
    enable(ID_READ_ALL, false);
    if (confirmReadin(*this)) {
        if (m_iLoadSaveFile != 0)
            readAllFromFile();
        else
            readAllFromController();
    }
    enable(ID_READ_ALL, true);
}

// What the controls hold goes into the models before the file is opened. If it cannot be opened,
// that is all that happens.
void CKConsoleDlg::readAllFromFile()
{
    for (int s = 0; s < SLOT_COUNT; ++s)
        slotModel(static_cast<Slot>(s))->updateData(true);
    updateData(true);
    CKOpUsp file;
    if (!file.openForRead())
        return;
    if (isOwnDevice())
        for (Slot slot : {NETWORK, MOTOR, LASER, MODE, MOTION})
            if (m_Pages[slot])
                m_Pages[slot]->readFromFile(file);
    file.close();
}

// An address typed but not yet stored is therefore already used. The fallback reads the device
// without a test, so callers make sure there is one.
void CKConsoleDlg::controllerAddress(CString& host, int& port, int& timeoutMs) const
{
    // The address the network page shows; until that page is there, the
    // device's own.
    if (m_Pages[NETWORK] && m_Pages[NETWORK]->currentAddress(host, port, timeoutMs))
        return;
    host = m_pDevice->getIpAddressText();
    port = m_pDevice->getPort();
    timeoutMs = m_pDevice->getNetSetting()->m_iTimeout;
}

void CKConsoleDlg::readAllFromController()
{
    if (m_pDevice == nullptr)
        return;
    CString host;
    int port = 0, timeout = 0;
    controllerAddress(host, port, timeout);
    // The pages are read inside the procedure, over the link it passes in. Slots without a page
    // are skipped, and the specific part comes last.
    runControllerProcedure(*this, 0, host, port, timeout, [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
        for (Slot slot : {NETWORK, MOTOR, LASER, MODE, MOTION})
            if (m_Pages[slot])
                m_Pages[slot]->readFromController(link, io);
        m_pSpecific->readParameters(link, io);
    });
}

void CKConsoleDlg::onOutputAll()
{
    enable(ID_OUTPUT_ALL, false);
    // Tested from left to right: the password is only asked for once there is a device and all its
    // pages hold valid values.
    if (m_pDevice != nullptr && validatePages() && askSettingsPassword(*this)) {
        try {
            // An rd device goes to the controller even when the file box is set.
            if (m_iLoadSaveFile != 0 && isOwnDevice())
                outputAllToFile();
            else
                outputAllToController();
        } catch (const CKException&) {
            // Failures were shown where they happened.
        }
    }
    enable(ID_OUTPUT_ALL, true);
}

// The pages write through the same call for both targets: here the link is null and the file is
// given, for the controller it is the other way round.
void CKConsoleDlg::outputAllToFile()
{
    CKOpUsp file;
    if (!file.create())
        return;
    CKArmCmdIO io(0);
    try {
        if (isOwnDevice()) {
            for (Slot slot : {NETWORK, MOTOR, LASER})
                if (m_Pages[slot])
                    m_Pages[slot]->writeParameters(nullptr, &file, io);
            m_pSpecific->writeParameters(nullptr, &file, io);
            for (Slot slot : {MOTION, MODE})
                if (m_Pages[slot])
                    m_Pages[slot]->writeParameters(nullptr, &file, io);
        }
        // Inside the try and after the writes, so the record is not saved when one of them fails.
        m_pSpecific->saveRecord();
    } catch (const CKException&) {
        // A write that failed ends the command; nothing of it is kept and an
        // earlier file stays as it was.
        file.abandon();
        return;
    }
    // Reached only when every write went through.
    file.close();
}

// Needs a device, which onOutputAll has tested. The specific part's record is saved last, after
// the parameters were sent.
void CKConsoleDlg::outputAllToController()
{
    CString host;
    int port = 0, timeout = 0;
    controllerAddress(host, port, timeout);
    runControllerProcedure(*this, 0, host, port, timeout, [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
        for (Slot slot : {NETWORK, MOTOR, LASER})
            if (m_Pages[slot])
                m_Pages[slot]->writeParameters(link, nullptr, io);
        m_pSpecific->writeParameters(link, nullptr, io);
        // The mode settings are not sent here; the page's values only go
        // into the device.
        if (m_Pages[MODE])
            m_Pages[MODE]->storeToDevice();
        if (m_Pages[MOTION])
            m_Pages[MOTION]->writeParameters(link, nullptr, io);
        m_pSpecific->saveRecord();
    });
}

// ---------------------------------------------------------------- events

bool CKConsoleDlg::onClick(int id)
{
    switch (id) {
    case ID_ADD:
        onAdd();
        return true;
    case ID_DELETE:
        onDelete();
        return true;
    case ID_APPLY:
        onApply();
        return true;
    case ID_READ_ALL:
        onReadAll();
        return true;
    case ID_OUTPUT_ALL:
        onOutputAll();
        return true;
    case ID_LOAD_SAVE_FILE:
        // Only the value 1 counts as set. The pages follow at once, but the device learns of the
        // choice only with Apply or OK.
        m_iLoadSaveFile = getCheck(ID_LOAD_SAVE_FILE) == 1 ? 1 : 0;
        setToFileMode(m_iLoadSaveFile);
        return true;
    default:
        return false;
    }
}

void CKConsoleDlg::onSelect(int id, int index)
{
    if (id == ID_TREE)
        selectNode(index);
    else if (id == ID_TAB)
        selectTab(index);
}

// Edits the setting's current device, starting at the first tab. The answer is false when the
// dialog ended with its quit flag set, for instance because the device could not be made current;
// the caller should then not go on.
bool runStartupSystemSetting(CKSetting& setting)
{
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.runModal(dialog);
    return !dialog.getQuitFlag();
}
