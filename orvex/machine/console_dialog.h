// CKConsoleDlg: the "System Setting" dialog (dialog 278) without its window.
// On its left a tree of the configured devices with one node per settings
// page; on its right the tab sheet of the edited device's pages (those of
// the own controllers or of the RD controllers); below them Add, Delete,
// Apply, Read All and Output All (to the controller, or with "Load/Save
// File" to a system-parameter file), OK and Cancel.
//
// The tabs' pages join through IKConsolePage, each made by the maker
// registered for its slot; a slot whose page is not built gets an empty
// page that every transfer skips. The controller-specific tab is the
// dialog's own CKSpecificSetting.
#pragma once

#include "orvex/controls/tab_sheet.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr UINT IDD_CONSOLE = 278;

class CKConsoleDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_TREE = 1531, ID_TAB = 1532, ID_ADD = 1533, ID_DELETE = 1534, ID_READ_ALL = 1281,
        ID_OUTPUT_ALL = 1132, ID_APPLY = 1422, ID_LOAD_SAVE_FILE = 1722,
    };
    // The twelve pages.
    enum Slot {
        RD_MOTOR, MOTOR, NETWORK, LASER, MODE, MOTION, SPECIFIC, FIRMWARE,
        RD_MOTION, RD_NETWORK, RD_FIRMWARE, RD_LASER, SLOT_COUNT
    };
    // The type code of a device added while none is edited: the generic ARM
    // machine.
    static constexpr int DEFAULT_TYPE_CODE = 90140000;

    // Makes a slot's page for the device (none for the other family), with
    // the settings.
    using PageMaker = std::function<std::unique_ptr<IKConsolePage>(CKSetting* setting, CKDevice* device)>;
    static void registerPageMaker(Slot slot, PageMaker maker);
    static PageMaker pageMaker(Slot slot);
    static UINT slotTemplate(Slot slot);
    // The tab order of a family with the captions' string ids.
    struct Tab {
        Slot slot;
        UINT caption;
    };
    static const std::vector<Tab>& tabsOf(bool rd);

    // What the dialog needs of the application: whether it has a main
    // window, and posting that window a close message.
    struct AppHooks {
        std::function<bool()> hasMainWindow;
        std::function<void()> postClose;
        // Stops the machine panel's status polling (when the panel exists).
        std::function<void()> stopStatusPolling;
    };
    static void setAppHooks(AppHooks hooks);

    CKConsoleDlg(CKSetting* setting, CKDevice* device, int startPage);
    ~CKConsoleDlg() override;

    // ---- the tree -------------------------------------------------------
    struct Node {
        CString text;
        int level = 0;          // 0 the root, 1 a device, 2 a page
        CKDevice* device = nullptr;
        int slot = -1;          // a page node's slot
    };
    const std::vector<Node>& treeNodes() const { return m_Tree; }
    int selectedNode() const { return m_iSelectedNode; }
    // Selects a node (as the operator's click does).
    void selectNode(int index);
    void fillDeviceTree();

    // ---- the tabs ---------------------------------------------------------
    int tabCount() const { return m_Tabs.getPageCount(); }
    int activeTab() const { return m_Tabs.getActivePage(); }
    CString tabCaption(int index) const;
    void selectTab(int index);
    // The page model of the shown tab (null without tabs).
    platform::CDialogModel* shownPage() const;
    // The page model of a tab (the controller-specific tab: the edited
    // device's page, else the empty tab page); null outside the tabs.
    platform::CDialogModel* tabPage(int index) const;
    Slot shownSlot() const;

    void setupPages(CKDevice* device);
    void bindDevice(CKDevice* device);
    void enableButtons();
    void setToFileMode(int state);
    bool validatePages();

    // ---- commands ---------------------------------------------------------
    void onApply();
    void onAdd();
    void onDelete();
    void onReadAll();
    void onOutputAll();

    CKDevice* getDevice() const { return m_pDevice; }
    int getLoadSaveFile() const { return m_iLoadSaveFile; }
    bool getQuitFlag() const { return m_bQuit != 0; }
    int indexOfDevice(CKDevice* device) const;
    IKConsolePage* page(Slot slot) const { return m_Pages[slot].get(); }
    CKSpecificSetting& specific() { return *m_pSpecific; }

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;
    void onCancel() override;

private:
    platform::CDialogModel* slotModel(Slot slot) const;
    bool isOwnDevice() const;
    void readAllFromFile();
    void readAllFromController();
    void outputAllToFile();
    void outputAllToController();
    void controllerAddress(CString& host, int& port, int& timeoutMs) const;
    void quitApplication();
    bool makeCurrent();
    void showTree();
    // Releases the edited device's damaged files whose records the pages
    // changed since the dialog first showed the device (Apply and OK): those
    // records are saved deliberately; the other damaged files stay as they
    // are.
    void releaseEditedRecords();

    BYTE m_bQuit = 0;
    CKTabSheet m_Tabs;
    std::vector<Node> m_Tree;
    int m_iSelectedNode = -1;
    int m_iLoadSaveFile = 0;
    std::array<std::unique_ptr<IKConsolePage>, SLOT_COUNT> m_Pages;
    // Slots without a page show an empty one.
    std::array<std::unique_ptr<platform::CDialogModel>, SLOT_COUNT> m_EmptyPages;
    std::unique_ptr<CKSpecificSetting> m_pSpecific;
    CKSetting* m_pSetting;
    CKDevice* m_pDevice;
    int m_iStartPage;
    CString m_sParaFilePath;
    // Each device's records as they were when the dialog first showed it
    // (CKDevice::recordImages).
    std::map<const CKDevice*, std::map<std::wstring, std::string>> m_Before;
};

// Start-up without a usable device: opens the dialog (start page 0) and
// answers false when start-up must end (its quit flag set).
bool runStartupSystemSetting(CKSetting& setting);
