// The application object: owns the settings, publishes the bus, registers
// the document template, runs the start-up (ten steps) and shut-down, turns
// arrow keys into jog messages and handles the application's commands.
#pragma once

#include "orvex/settings/message_bus.h"
#include "orvex/settings/program.h"
#include "platform/dc.h"
#include "platform/ui/afxwin.h"

#include <memory>

class CKSetting;
class CKSplashWindow;

class CKApp : public CWinApp, public CKMessagePublisher, public IKProgram {
public:
    CKApp();
    ~CKApp() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int ExitInstance() override;
    CDocument* OpenDocumentFile(LPCTSTR path) override;
    // The list changes and the File menu shows it.
    void AddToRecentFileList(LPCTSTR path) override;
    // The recent file at that index of the list; one that does not open
    // leaves the list.
    void openRecentFile(int index);

    CKSetting* getSetting() const override { return m_pSetting; }
    CDC* getDisplayDC();
    // Delivers 1124 to 1128 and 1130 to 1133; any other number shows "No
    // handle message".
    bool publishMessage(CKMessage* message, CView* view, int value) override;
    CKMessagePublisher* getMessageBus() override { return this; }
    // An arrow key's jog message, published; answers 1.
    int postJogKey(const MSG* msg, const class CKDevice* device);
    // "Keyboard Control" on and a main window, and no document or an empty
    // selection in the active one.
    bool keyboardJogAllowed();

    // The commands (also called by tests).
    void onAppAbout();
    // Grid Setting: the grid dialog on the settings; after OK the views
    // are told (message 1131).
    void onGridSetting();
    // Options: the Options sheet on the settings; after OK the views are
    // told (message 1131).
    void onOptions();
    // The System Setting dialog on that tab, then 1130 on the bus.
    void onSystemSetting(int startPage);
    void onHelpManual();
    void onFileOpen();

    // The steps InitInstance has run, in order, for tests: the kernel (9)
    // first, then 1 to 8 and 10.
    std::vector<int> m_steps;

private:
    // A new empty document through the framework; false when none came.
    bool newDocument();
    // Destroys the main frame of a start-up that ends early.
    void closeMainFrame();
    // While on, a change of the registry store that cannot be written is
    // told in a message box naming the file, once the event that made it is
    // done and no dialog or question is up (see app.cpp).
    static void tellRegistryWriteFailures(bool on);
    // Writes the settings back, once: at the end of the run (ExitInstance,
    // also after a failed start) or, when that did not run, by the
    // destructor.
    void saveSettings();

    CKSetting* m_pSetting;
    std::unique_ptr<CDC> m_pDisplayDC;
    CKSplashWindow* m_pSplash = nullptr;
    bool m_bSettingsSaved = false;
};

// The application object of the process (null before it exists).
CKApp* getApp();
