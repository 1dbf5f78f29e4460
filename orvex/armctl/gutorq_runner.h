// CKArmGUTORQJobRunner: the job compiler of the GU-TORQ machines: two laser
// heads (the second on the U axis), material fed forward by the Z axis
// between passes, output bit 1 holding the material while it is cut (with
// a configurable polarity) and output bit 0 switched on while it is fed.
//
// The run writes one numbered offline file per grid cell, or one job of the
// drawing (cell by cell, or repeated); the body is a single-head layout in
// strips no taller than the work area, or a two-head layout that cuts pairs
// of identical elements at once.
#pragma once

#include "orvex/armctl/two_head_runner.h"

#include <string>
#include <vector>

class CKTWYAdvancedSetting;

class CKArmGUTORQJobRunner : public CKArmTwoHeadRunner {
public:
    // The pause between numbered files (ms).
    static constexpr DWORD NUMBERED_FILE_PAUSE_MS = 1500;

    CKArmGUTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                         CKProgress* progress);
    ~CKArmGUTORQJobRunner() override;

    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    // Takes the device's model setting too.
    void useDevice(CKDevice* device) override;
    void writeElements(CKObList* elements, bool flag) override;
    // The base's start-of-job steps: control output, box centre, fan and
    // the border trace (not in a preview, nor with "LargerPIC" on).
    virtual void writeStartSteps(CKTransformer* t, CKObList* elements);

    // Bit 0 of the flag word (writes nothing).
    void setOutputBit0(int on);
    // Bit 1 = set when (level != 0) equals (polarity != 0).
    void setOutputBit1(int level, int polarity);
    int outputBit1Level(int polarity) const;
    // Bit 1 to the logical level, with a dwell when it changes.
    void switchOutputBit1(double speed, DWORD ms, int level, int polarity);
    // Hold off, the feed along Z with bit 0 on, hold on.
    virtual void feedMaterial(double d);
    // The Z move of a feed: the smaller run speed and acceleration of the Y
    // and U motors.
    void feedMove(double d);
    // Z pulses per mm: the Z motor's pulses per revolution / "RealZRl".
    double zPulsesPerMm() const;

    // The numbered offline files of a path: the folder ends at the path's
    // last "/" or "\", the extension is the part of the file name from its
    // last "." (empty without one); without a folder the path itself is the
    // folder and the document name the base name.
    static std::wstring numberedFilePath(const std::wstring& path, const std::wstring& docName, int index);

    // What one numbered file of the last run became.
    struct NumberedFile {
        CString jobName;
        std::wstring path;
        uint32_t length = 0;
        bool done = false;
    };
    const std::vector<NumberedFile>& numberedFiles() const { return m_numbered; }

    CKTWYAdvancedSetting* getAdvancedSetting() const { return m_pAdvanced; }
    // Whether the layout cuts the list in strips.
    bool usesStrips(CObList* elements, bool twoHead) const;
    const std::vector<double>& getFeeds() const { return m_feeds; }

protected:
    // The outputs the compiler starts a job with (the hold output off).
    virtual void initModelOutputs();
    // Differences of the G-TORQ compiler.
    virtual bool isGTorq() const { return false; }
    // Whether the start of a job traces the drawing's border (jobs whose
    // drawing is no work piece leave it out).
    virtual bool tracesBorder() const { return true; }
    // Whether the run lays the drawing into grid cells.
    virtual bool selectsCells() const;
    // The hold output on or off, with its dwell.
    virtual void switchHold(bool on);
    // The document's file name without its folder (the job name without a
    // document).
    CString documentName() const;
    // The numbered files of the cells.
    void runNumberedFiles(double firstPercent, double lastPercent, const wchar_t* path, CObList& source);
    // Asks whether to go on without the elements that no cell or strip
    // takes; false ends the run without output.
    bool confirmLeftOut(int count);
    void stripLayout(CKObList* elements, bool feedFlag);
    void twoHeadLayout(CKObList* elements, bool feedFlag);
    // Step 4 of both layouts: the strips with the head placed on the first
    // one's bottom, or the compounds' duplicates; false when there is no
    // strip.
    bool layOutStrips(CKObList* elements, bool useStrips, int copies);
    // The feed after the strip (with strips) or after a compound.
    void feedAfterStrip(size_t index);
    // The light-off return at the end of a layout.
    void endTravel(bool useStrips);
    void setStartByPositionType();
    double workWidth() const;

    CKTWYAdvancedSetting* m_pAdvanced = nullptr; // the device's
    std::vector<double> m_feeds;
    std::vector<NumberedFile> m_numbered;
    // The layout's head reference: the drawing's y that lay on the physical
    // bottom of the first strip, and the feeds so far.
    double m_dFirstBottom = 0.0;
    double m_dFedSoFar = 0.0;
};
