// The contract of the System Setting dialog's pages and the procedures they
// share.
//
// IKConsolePage: what the System Setting dialog asks of each tab's page
// (bind a device, the to-file flag, validate, store into the device, read
// from a parameter file or the controller, write). Pages join the dialog
// through it in tab order.
//
// CKSpecialDialog: the base of the controller-specific pages of the machine
// models: a to-file flag and five operations (load and save the model's
// record, enabling, read from and write to the controller or a file).
//
// CKSpecificSetting: the "Others" / "User parameters" tab: one model page per
// device, made by the factory (the device's kind tested in a fixed order),
// kept in a map that owns them; it shows the current device's page and
// forwards the dialog's calls to it.
//
// The controller procedure (a link to the controller, a command engine, the
// connect behind the wait box, one operation, its failure shown, the link
// closed) and the file procedure (a ".USP" file chosen, one operation, the
// file closed) are the one way every page's "Readin" and "Output" reach a
// controller or a file.
#pragma once

#include "orvex/armctl/reply_handlers.h"
#include "platform/dialog_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class CKArmCmdIO;
struct CKArmLinkCommand;
class CKDevice;
class CKOpUsp;
class CKSetting;
class CKSocketIOJobExporter;

// "Connections is failed,please check the communication setting is all right."
CString connectionFailedText();
// Throws CKException with the connection text when the link is not connected.
void requireConnected(CKSocketIOJobExporter* link);

// The pages' exchanges of one parameter block (see ARM_PARAMETER_GROUP).
// Reading asks the connected controller with the read command's request and
// copies the block that follows the reply's head (block.size() bytes, the
// read's armParameterBlockSize); writing sends the page's packet (the write
// command's request) into the file in to-file mode, else to the controller
// and takes the write's reply. A failure throws with the engine's message.
void readControllerBlock(CKSocketIOJobExporter* link, CKArmCmdIO& io, const CKArmLinkCommand& read,
                         ArmReplyHandler handler, std::span<BYTE> block);
void writeParameterPacket(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io, bool toFile,
                          const CKArmLinkCommand& write, ArmReplyHandler handler, std::span<BYTE> packet);

using ControllerOperation = std::function<void(CKSocketIOJobExporter* link, CKArmCmdIO& io)>;
using FileOperation = std::function<void(CKOpUsp& file, CKArmCmdIO& io)>;

// The controller procedure: `button` (0 for none) is disabled meanwhile; a
// link to host:port with the reply time-out, an engine with that time-out,
// the connect with the wait box, then `op`. A CKException (also the
// connection failure) is shown in a box by `page`. The link is closed.
// Answers true when `op` ran through.
bool runControllerProcedure(platform::CDialogModel& page, int button, const CString& host, int port,
                            int timeoutMs, const ControllerOperation& op);
// The same with the device's address, port and time-out.
bool runDeviceProcedure(platform::CDialogModel& page, int button, const CKDevice& device,
                        const ControllerOperation& op);
// The file procedure: "Output" creates the file (Save dialog), "Readin"
// opens one (Open dialog); Cancel ends it. `op` gets the open file and an
// engine with time-out 0; a CKException is shown. The file is closed.
// Answers true when `op` ran.
bool runFileProcedure(platform::CDialogModel& page, int button, bool output, const FileOperation& op);

// Asks for the settings password; true when the operation may go ahead.
bool askSettingsPassword(platform::CDialogModel& page);

// "Are you sure to read and overwrite curr Setting?" (OK/Cancel).
bool confirmReadin(platform::CDialogModel& page);

// Takes the controls' values into the dialog's fields (the data exchange
// with its range checks); false after a refusal was shown.
bool updateDataFromControls(platform::CDialogModel& dialog);

class IKConsolePage {
public:
    virtual ~IKConsolePage() = default;
    virtual platform::CDialogModel* pageModel() = 0;
    virtual void setDevice(CKDevice* device) = 0;
    virtual void setToFileMode(int flag) = 0;
    // Takes (and checks) the controls' values; false after a refusal.
    virtual bool validate() = 0;
    // Apply and OK: the page's values into the device.
    virtual void storeToDevice() = 0;
    // Read All from a file: takes the page's record when the file has it.
    virtual void readFromFile(CKOpUsp& file) = 0;
    // Read All from the controller (raises CKException on failure).
    virtual void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) = 0;
    // Output All: into the file when it is given and the to-file flag is
    // set, else over the link (raises CKException on failure).
    virtual void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) = 0;
    // The network page's address, port and time-out as shown (only that
    // page answers; the others false).
    virtual bool currentAddress(CString& /*host*/, int& /*port*/, int& /*timeoutMs*/) { return false; }
};

class CKSpecialDialog : public platform::CDialogModel {
public:
    explicit CKSpecialDialog(UINT templateId) : platform::CDialogModel(templateId) {}

    virtual void loadRecord() = 0;
    virtual void saveRecord() = 0;
    virtual void enableControls() = 0;
    virtual void readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io) = 0;
    virtual int writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) = 0;

    void setToFile(int flag) { m_iToFile = flag; }
    int getToFile() const { return m_iToFile; }

protected:
    int m_iToFile = 0;
};

// One row of the factory: the model test, the page class and its template.
struct CKSpecificPageKind {
    const char* test;
    bool (CKDevice::*matches)() const;
    const char* className;
    UINT templateId;
};
// The rows in the order they are tested (the first match gives the page).
const std::vector<CKSpecificPageKind>& specificPageKinds();
// The row that matches the device; null when none does.
const CKSpecificPageKind* findSpecificPageKind(const CKDevice& device);

// The makers of the page classes, registered by the code that defines each
// class; a row whose class has no maker yet gives no page.
using SpecificPageMaker = std::function<CKSpecialDialog*(CKSetting* setting, CKDevice* device)>;
void registerSpecificPageMaker(const char* className, SpecificPageMaker maker);

inline constexpr UINT IDD_SPECIFIC_SETTING = 296;

class CKSpecificSetting : public platform::CDialogModel {
public:
    CKSpecificSetting(CKSetting* setting, CKDevice* device);
    ~CKSpecificSetting() override;

    // The factory: the page for the device's kind, initialised, or null.
    static CKSpecialDialog* createPage(CKSetting* setting, CKDevice* device);

    void addPage(CKDevice* device, CKSetting* setting);
    void removePage(CKDevice* device);
    void setDevice(CKDevice* device);
    CKDevice* getDevice() const { return m_pDevice; }
    void showDevicePage();
    bool updatePageData(bool save);
    int saveRecord();
    void readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io);
    int writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io);
    void enableControls();
    void setToFileMode(int flag);

    CKSpecialDialog* findPage(CKDevice* device) const;
    CKSpecialDialog* shownPage() const { return m_pShown; }
    size_t pageCount() const { return m_Pages.size(); }

protected:
    void onInitDialog() override;

private:
    CKSpecialDialog* currentPage() const { return findPage(m_pDevice); }

    CKSetting* m_pSetting;
    CKDevice* m_pDevice;
    std::map<CKDevice*, std::unique_ptr<CKSpecialDialog>> m_Pages;
    CKSpecialDialog* m_pShown = nullptr;
};
