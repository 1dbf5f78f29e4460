// The settings singleton: the program's options and tuning values, kept in
// "ini\Setting\Setting.ini" under the program folder and in values of the
// program's registry key. It is created with defaults by the application
// object, filled by loadAll at start-up, changed in memory by dialogs and
// commands, and written back by saveAll when the program ends.
//
// loadAll and saveAll run their steps in a fixed order: first the registry
// values, then "Setting.ini" section by section; the layer presets, layer
// tables, motion-control steps and devices follow as later steps.
#pragma once

#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/graphics_fill_para.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/record_check.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CKDevice;

class CKSetting {
public:
    CKSetting();
    CKSetting(const CKSetting&) = delete;
    CKSetting& operator=(const CKSetting&) = delete;
    virtual ~CKSetting();

    // The program's registry key below HKEY_CURRENT_USER:
    // "Software\Kelm\Orvex" when the application title (string 57344) is
    // "Orvex", else "Software\Tessaly\OX".
    static CString getRegistryRoot();
    // "ini\Setting\" and its "Setting.ini" under the program folder.
    static CString getSettingFolder();
    static CString getSettingIniPath();

    // Start-up: creates "ini\Setting\" when missing, reads the registry
    // values and then "Setting.ini". A key read without a default that is
    // missing from the file gets its default written at once. Answers
    // whether start-up may go on.
    bool loadAll();
    // What loadAll does when no usable current device was loaded (the
    // program opens the System Setting dialog); answers whether start-up may
    // go on. None: start-up goes on without a device.
    using NoDeviceHandler = std::function<bool(CKSetting& setting)>;
    static void setNoDeviceHandler(NoDeviceHandler handler);
    // Shut-down: creates "ini\Setting\" when missing, writes the registry
    // values and then "Setting.ini" (each key in place; other keys of the
    // file stay as they are). When a file could not be written, at the end
    // or earlier in the run (a dialog's own file, the registry store), the
    // operator is told which (a message box) and the answer is false; no
    // file is left half written.
    bool saveAll();

    // Step 1 of each: the registry values. Every value missing (or not of
    // its type and size) keeps its current value.
    void loadRegistryValues();
    // Writes the tuning values and "Debug" = 0 (the key is created).
    void saveRegistryValues() const;
    // Step 2 of each: "Setting.ini", all sections in their order.
    void loadSettingIni();
    // Reads the keys of "Setting.ini" from another file of its form.
    void loadSettingIniFrom(const wchar_t* file);
    // Sets one key (SECTION, KEY as listed by listSettingIni) from its text as
    // the file reader would take it; false for a key the file does not hold.
    bool setSettingIniValue(const CString& section, const CString& key, const CString& text);
    void saveSettingIni() const;
    // Writes the keys of "Setting.ini" into another file of its form.
    void saveSettingIniTo(const wchar_t* file) const;

    // Reads "OpenSplash" of section "OPERTION" (default 0) into its member
    // and answers it; the splash window is shown before loadAll runs.
    bool readOpenSplash();
    // Whether the Debug menu is offered: the registry value "Debug" is set
    // (non-zero), or the in-memory debug flag is.
    bool isDebugMode() const;

    // Every Setting.ini key the settings hold, in the order of the file's
    // sections and tables, with the value held ("Version" keys left out).
    CKIniEntries listSettingIni() const;
    // Every registry value loadAll reads, in reading order, with its value.
    CKIniEntries listRegistryValues() const;

    // ---- Device list ---------------------------------------------------------
    // The configured machines in list order (ids 0, 1, 2 ...; the list owns
    // them) and the current one. Each device lives in folder
    // "ini\Device\<id>"; the registry value "current" keeps the index.
    CKObList& getDevices() { return m_Devices; }
    int getDeviceCount() const { return static_cast<int>(m_Devices.GetCount()); }
    // The device at a list position; null outside the list.
    CKDevice* getDevice(int index) const;
    // Device `index` when it may be used (offered, made current, compiled
    // or sent for): a device whose record is damaged or of another version
    // keeps its place in the list but is not used. Null otherwise, and
    // `why` (may be null) says so: "there is no device 3", "device 1
    // "name" is not used: its record ... (reason)".
    CKDevice* getUsableDevice(int index, CString* why = nullptr) const;
    // The device at the current index; null when it lies outside the list.
    CKDevice* getCurrentDevice() const;
    int getCurrentDeviceIndex() const { return m_iCurrentDevice; }
    // False for an empty list, and for a device that is not used (see
    // getUsableDevice), which never becomes current; else the index (0 when
    // outside the list) becomes current.
    bool setCurrentDevice(int index);
    // The first device of exactly that name; null when none.
    CKDevice* findDevice(const CString& name) const;
    // Appends a device (the list owns it) and answers its position.
    int addDevice(CKDevice* device);
    // The current device's work area, or (0, 0, 1200, 1000) without one.
    CKRect getWorkArea() const;
    CKPoint getWorkAreaSize() const;
    // Gives every device its list position as id.
    void renumberDevices();
    // Deletes device i; the current index becomes i - 1 (at least 0; -1
    // when the list is now empty) and is returned. An index outside the list
    // changes nothing and is returned.
    int removeDevice(int index);
    // After removeDevice: deletes the removed device's folder and, when it
    // existed, moves the folders of the devices from position i on down to
    // their positions.
    void removeDeviceFolder(int index);
    // Saves every device into the folder of its position (the first failure
    // stops) and writes "current"; true. While the device "current" named at
    // the load is damaged (another one stands in for it), "current" keeps
    // naming it, until the operator makes another device current.
    bool saveDevices();
    // Reads "current", then every device folder whose name is a number, in
    // numeric order (other names are ignored); false when no device was
    // found. A damaged device record is told and a copy of it kept; when it
    // is the current one, the first usable device stands in for it.
    bool loadDevices();

    CKSmoothingPara* getSmoothingPara() { return &m_SmoothingPara; }
    CKOrderPara* getOrderPara() { return &m_OrderPara; }
    CKGraphicsFillPara* getGraphicsFillPara() { return m_pGraphicsFillPara.get(); }
    const CKGraphicsFillPara* getGraphicsFillPara() const { return m_pGraphicsFillPara.get(); }
    CString getSaveDirectory() const { return m_sSavePath; }
    void setSaveDirectory(const CString& path) { m_sSavePath = path; }
    void setPolygonSides(int sides) { m_iPolygonSides = sides; }

    // Layer presets, layer tables, extension operations and the
    // motion-control library (setting_presets.cpp). Preset folders sit under
    // "ini\Setting\" with "Default.ini" and the presets as "0.ini",
    // "1.ini", ... in list order; their section is the folder's name.
    static constexpr const wchar_t* CUT_PRESET_FOLDER = L"CutSetting";
    static constexpr const wchar_t* ENGRAVE_PRESET_FOLDER = L"EngraveSetting";
    static constexpr const wchar_t* BITMAP_PRESET_FOLDER = L"BitmapSetting";
    CKCutSetting* getDefaultCutSetting() { return &m_DefaultCutSetting; }
    // The layer setting of the path an ARM job is cutting now (a copy made
    // for every path written; kept in memory only).
    CKCutSetting* getCurrentCutSetting() { return &m_CurrentCutSetting; }
    CKEngraveSetting* getDefaultEngraveSetting() { return &m_DefaultEngraveSetting; }
    CKEngraveSetting* getDefaultBitmapSetting() { return &m_DefaultBitmapSetting; }
    CKObList& getCutSettingPresets() { return m_CutSettingPresets; }
    CKObList& getEngraveSettingPresets() { return m_EngraveSettingPresets; }
    CKObList& getBitmapSettingPresets() { return m_BitmapSettingPresets; }
    // Preset i, or null when i is outside the list.
    CKCutSetting* getCutSettingPreset(int i) const;
    CKEngraveSetting* getEngraveSettingPreset(int i) const;
    CKEngraveSetting* getBitmapSettingPreset(int i) const;
    // A preset folder's path with a trailing backslash.
    static CString getPresetFolder(const wchar_t* folderName);
    // Loads the presets "0.ini", "1.ini", ... up to the first missing
    // number, then the default record from "Default.ini".
    void loadCutSettingPresets();
    void loadPresetList(CKEngraveSetting& defaultRecord, CKObList& list, const wchar_t* folderName);
    // Writes the presets as numbered files, then the default record; a
    // file found damaged is left as it is (the folder is written after a
    // preset was added: the damaged preset was not edited).
    void saveCutSettingPresets();
    void savePresetList(const CKEngraveSetting& defaultRecord, CKObList& list, const wchar_t* folderName);
    // Writes one preset of the cut, engraving or bitmap folder (i = -1: the
    // folder's default record), saved deliberately from its dialog: a file
    // found damaged is written over with what the record holds now.
    // Indexes naming no preset write nothing.
    void savePresetFile(const wchar_t* folderName, int i);
    // Removes preset i and its file, renaming the later files down by one
    // (a damaged file stays marked under its new name).
    void removeCutSettingPreset(int i);
    void removeEngraveSettingPreset(int i);
    void removeBitmapSettingPreset(int i);

    // Layer tables: "CutLayers.ini" (CKIndexColor), "EngraveLayers.ini"
    // and "BmpLayers.ini" (CKEngraveSetting), one "BLOCK%d" section each.
    CKObList& getCutLayers() { return m_CutLayers; }
    CKObList& getEngraveLayers() { return m_EngraveLayers; }
    CKObList& getBmpLayers() { return m_BmpLayers; }
    void loadCutLayers();
    void saveCutLayers() const;
    void loadEngraveLayerTable(CKObList& list, const wchar_t* fileName, const wchar_t* section);
    void saveEngraveLayerTable(const CKObList& list, const wchar_t* fileName, const wchar_t* section) const;

    // Extension operations ("PreOp" before a job, "NextOp" after it) in
    // "ini\Setting\ExtendSetting\Default.ini".
    CKObList& getPreOps() { return m_PreOps; }
    CKObList& getNextOps() { return m_NextOps; }
    static CString getExtendSettingPath();
    // `unread` (may be null) gets what of the file could not be used as it
    // stands: a count that holds no number (the operations the file holds
    // are read then), values of an operation that hold no number.
    void loadExtendOps(const wchar_t* path, bool clear, CString* unread = nullptr);
    void saveExtendOps() const;
    // The start-up read of "ExtendSetting\Default.ini" (both lists emptied
    // first), judged whole.
    void loadExtendSettings();

    // The motion-control step library, stored scrambled in
    // "ini\Setting\MotionCtrl".
    CKMotionCtrlManager* getMotionCtrlManager() { return m_pMotionCtrlManager.get(); }
    static CString getMotionCtrlPath();
    void loadMotionCtrl();
    void saveMotionCtrl();

    // Light-guide-plate presets (folders "GridDotSetting" and
    // "LGPGridSetting" of "ini\Setting\LGPSetting", numbered files and
    // "Default.ini", section the folder's name), the display options
    // ("Option.ini" of that folder, section "LGPSetting") and an engraving
    // record for light-guide-plate work (kept in memory only).
    static constexpr const wchar_t* LGP_GRID_DOT_FOLDER = L"GridDotSetting";
    static constexpr const wchar_t* LGP_GRID_FOLDER = L"LGPGridSetting";
    static CString getLgpFolder();
    CKObList& getLgpGridDotPresets() { return m_LgpGridDotPresets; }
    CKObList& getLgpGridPresets() { return m_LgpGridPresets; }
    CKLGPGridDotSetting* getLgpGridDotPreset(int i) const;
    CKLGPGridSetting* getLgpGridPreset(int i) const;
    CKLGPGridDotSetting* getDefaultLgpGridDotSetting() { return &m_DefaultLgpGridDotSetting; }
    CKLGPGridSetting* getDefaultLgpGridSetting() { return &m_DefaultLgpGridSetting; }
    CKLGPDisplaySetting* getLgpDisplaySetting() { return &m_LgpDisplaySetting; }
    const CKLGPDisplaySetting* getLgpDisplaySetting() const { return &m_LgpDisplaySetting; }
    CKEngraveSetting* getLgpEngraveSetting() { return &m_LgpEngraveSetting; }
    // Each kind's numbered files up to the first missing number (presets
    // with an empty name are dropped) and its default; then the options.
    void loadLgpSettings();
    // Each kind's presets and default, then the options.
    void saveLgpSettings();
    // One kind's presets and default (files found damaged left as they are).
    void saveLgpPresets(bool dot);
    // Writes preset i of the dot-grid (dot) or line-grid list, or the
    // kind's default record for i = -1, saved deliberately (over a file
    // found damaged too); other indexes write nothing.
    void saveLgpPreset(int i, bool dot);
    // Removes preset i and its file, renaming the later files down by one;
    // an index naming no preset throws the invalid-argument exception.
    void removeLgpPreset(int i, bool dot);

    // The load and save steps of the lists above, in the order of loadAll
    // and saveAll (the motion-control library is its own step).
    void loadPresetsAndTables();
    void savePresetsAndTables();

    // The settings files found damaged at the last load (told to the
    // operator, a copy kept beside each): no save that writes a folder, a
    // table or every list writes them (the end of the program, a preset
    // folder after an add), so the file stays as it is; only a record saved
    // deliberately (savePresetFile, saveLgpPreset, or a dialog confirmed that
    // releases its file) writes its file again.
    const CKDamagedFiles& getDamagedFiles() const { return m_DamagedFiles; }
    void releaseDamagedFile(const CString& file) { m_DamagedFiles.release(file); }
    // Reads again the one settings file of that path that the store holds a
    // record of ("Setting.ini", a preset file, a layer table, the additional
    // operations, the step library), judged as the start-up judges it;
    // false when it is damaged (told and marked) or the store holds no
    // record of that file.
    bool loadRecordFile(const CString& file);
    // Notes the store's files as used by the command at hand (see
    // noteRecordUsed): every file of the store (presets, layer tables, step
    // library and the rest), or "Setting.ini" and the registry values alone.
    void noteFilesUsed() const;
    void noteSettingIniUsed() const;

    // Writes the hidden values and the default engraving and bitmap
    // records' speed, power and resolution as "name = value" lines. False
    // when the file could not be written (an earlier one is left as it was).
    bool writeDebugDump(const wchar_t* file) const;

    // Section "SMOOTHPARA".
    CKSmoothingPara m_SmoothingPara;
    // Section "ORDERPARA".
    CKOrderPara m_OrderPara;

    // Section "GRIDSETTING": the view's grid.
    int m_iGridSpaceX = 10;
    int m_iGridSpaceY = 10;
    int m_iGridStyle = 0;
    int m_iShowGrid = 0;
    int m_iSnapToGrid = 0;
    int m_iSnapMode = 0;

    // Section "OPERTION": application options.
    bool m_bCorelDraw11 = false;
    bool m_bCorelDrawY = true;
    bool m_bDxfKeepArc = false;
    bool m_bDxfKeepText = false;
    bool m_bDxfKeepMerge = true;
    bool m_bAutoOptimizePathStart = false;
    bool m_bAutoSmoothing = true;
    bool m_bOpenRecentFile = false;
    bool m_bOpenSplash = false;
    bool m_bSaveDruFile = false;
    bool m_bSaveVruFile = false;
    int m_iEngraveToBmp = 0;
    bool m_bBmpCompound = false;
    bool m_bEngraveCompound = false;
    int m_iAutoHoriMirror = 0;
    int m_iKeepOrgGraphic = 1;
    int m_iOnlyOut = 0;
    CString m_sSavePath;  // the program folder's "Temp\"
    int m_iAutoSave = 0;
    int m_iTimeSpin = 1;  // minutes
    int m_iDispyStartPt = 1;
    int m_iDispyDicrt = 1;
    int m_iDispyAccelExten = 0;
    int m_iAutoLoadVersions = 0;
    double m_dCheckDist = 0.5;
    double m_dLineMergDist = 0.5;  // mm
    int m_iAutoColor = 0;
    int m_iColorDelayTime = 500;  // ms
    double m_dPauseSpeed = 16.667;
    bool m_bPauseCmd = false;
    int m_iModifyName = 1;
    int m_iSameFileName = 0;
    int m_iSpecialFileName = 1;
    int m_iSlopeRD = 1;

    // Section "DIVIDEELEMENT": regions of the work area for the ARM jobs.
    int m_iDRectHeight = 600;
    int m_iDRectWidth = 1200;
    int m_iDDirection = 0;
    int m_iDRectCrossSize = 5;
    int m_iDRectCrossLeft = 5;
    int m_iDRectCrossTop = 5;

    // Section "PREVIEW".
    int m_iPreviewSpeedSet = 0;
    int m_iPreviewSpeedS = 1000;

    // Section "OTHER".
    int m_iBorderSpeed = 3000;
    float m_fBorderEnergy = 90.0f;  // percent, 0 to 100
    int m_iBorderLightOut = 0;
    int m_iPolygonSides = 6;
    int m_iCenterPtPosition = 0;
    double m_dLimitAngle = 7.0;  // degrees
    double m_dLimitLength = 5.0;
    double m_dMergToLerance = 0.00005;
    double m_dCurve2LineTolerance = 0.002;
    double m_dConnectMergeToLerance = 0.05;
    bool m_bRelativeMove = false;
    double m_dXMoveDis = 1.0;  // mm
    double m_dYMoveDis = 1.0;  // mm
    int m_iMoveSpeed = 6000;
    int m_iEnableExtendOp = 0;
    double m_dExtendHeadSpace = 100.0;
    int m_iExtendEnableTwoHead = 0;

    // Section "INNEROUTLINE".
    int m_iSelectType = 0;
    double m_dOpDistance = 0.5;

    // Registry values (read at start-up; the tuning values are written back).
    int m_iMinEngraveDpi = 450;
    int m_iEngraveSkipPulses = 0;
    bool m_bEngraveCountPulses = false;
    int m_iHotspotTime = 100;
    int m_iHotspotShift = 80;
    int m_iTraceDelay = 0;
    double m_dDelDegTol = 0.000001;
    double m_dLowAcceleration = 300.0;  // mm/s^2
    double m_dLowAccelLength = 0.12;    // mm
    double m_dSrcMarkerDiameterLimit = 5.0;
    double m_dNewMarkerDiameter = 3.0;
    int m_iArmSystemClock = 50;  // ns
    int m_iArmSpeedCounterRange = 32;
    int m_iArmAccelTimerRange = 16;
    int m_iArmAAccelX = 500;
    int m_iArmAAccelY = 200;
    int m_iArmAccelTimerRepeatTime = 1;

    // Run-time values, never stored.
    int m_iKeyboardControl = 0;           // the machine panel's "Keyboard Control"
    int m_iAdditionalControl = 0;         // the machine panel's "Additional Control"
    bool m_bDebug = false;                // in-memory debug flag
    double m_dClockFrequency = 9830400.0; // the controller clock of the ARM jobs
    double m_dJobHeight = 0.0;            // set by the RD job compiler
    double m_dDxfUnionValue = 1.0;        // first value handed to the DXF import

private:
    CKObList m_Devices{10};
    int m_iCurrentDevice = 0;
    // The device "current" named at the load while it is damaged (another
    // stands in for it): "current" keeps naming it at the save. Null when
    // none, or once the operator makes another device current.
    const CKDevice* m_pKeptCurrent = nullptr;
    // The folder of the device removeDevice took out last; -1 for none.
    int m_iRemovedFolder = -1;
    // The communication log learns the current device's link type from the
    // settings made last; the source goes with them.
    void installCommLogSource();
    void uninstallCommLogSource();

    // Section "GRAPHICSFILL".
    std::unique_ptr<CKGraphicsFillPara> m_pGraphicsFillPara;

    CKCutSetting m_DefaultCutSetting;
    CKCutSetting m_CurrentCutSetting;
    CKEngraveSetting m_DefaultEngraveSetting;
    CKEngraveSetting m_DefaultBitmapSetting;
    CKObList m_LgpGridDotPresets{10};
    CKObList m_LgpGridPresets{10};
    CKLGPGridDotSetting m_DefaultLgpGridDotSetting;
    CKLGPGridSetting m_DefaultLgpGridSetting;
    CKLGPDisplaySetting m_LgpDisplaySetting;
    CKEngraveSetting m_LgpEngraveSetting;
    CKObList m_CutSettingPresets{10};
    CKObList m_EngraveSettingPresets{10};
    CKObList m_BitmapSettingPresets{10};
    CKObList m_CutLayers{10};
    CKObList m_EngraveLayers{10};
    CKObList m_BmpLayers{10};
    CKObList m_PreOps{10};
    CKObList m_NextOps{10};
    std::unique_ptr<CKMotionCtrlManager> m_pMotionCtrlManager;

    CKDamagedFiles m_DamagedFiles;
    // Reads an ini record of the settings through the judge of whole files;
    // a damaged one is told, marked and keeps its defaults. A file with
    // sections of another version (nothing of them read: the record would
    // write its defaults over them) is told with a copy kept (saying
    // `otherVersionConsequence` when given) and marked as a damaged one is,
    // so that only a deliberate save of its record writes it. False when
    // anything was told.
    bool readRecordFile(const CString& file, const CString& what, const CKIniRecordIo& io,
                        const CString& otherVersionConsequence = CString());
    // Reads a layer table (its io's check names a "Num" out of range),
    // judged as readRecordFile does; but a "Num" out of range costs only
    // itself (told with a copy kept, the blocks there read, the file not
    // marked: the table is written again with their count), and blocks of
    // another version, kept by their records, are told. False when
    // anything was told.
    bool loadLayerTable(const CString& file, const CString& what, const wchar_t* section, CKIniRecordIo io);
    // How a layer table (the cut, engraving or bitmap one, its section)
    // reads and writes itself.
    CKIniRecordIo layerTableIo(CKObList& list, const wchar_t* section);
    CKIniRecordIo lgpOptionsIo();
    // How "Setting.ini" reads and writes itself, its values judged against
    // the dialogs that set them.
    CKIniRecordIo settingIniIo();
    // How the additional operations read and write themselves.
    CKIniRecordIo extendOpsIo();
    // Whether a save of a folder, table or list may write the file: not
    // while it is marked damaged (only a deliberate save of its own record
    // releases it).
    bool mayWrite(const CString& file) const;
    void writeExtendOpsTo(const CString& path) const;
    struct RecordFile {
        RecordFile(const CString& file_, const CString& what_, CKIniRecordIo io_)
            : file(file_), what(what_), io(std::move(io_))
        {
        }
        CString file;
        CString what;
        CKIniRecordIo io;
        const wchar_t* tableSection = nullptr;  // a layer table's section
        CString otherVersionConsequence;
    };
    std::vector<RecordFile> recordFiles();
    template <class R>
    void loadLgpKind(CKObList& list, R& defaultRecord, const wchar_t* kind);
    template <class R>
    void saveLgpKind(const CKObList& list, const R& defaultRecord, const wchar_t* kind) const;
};
