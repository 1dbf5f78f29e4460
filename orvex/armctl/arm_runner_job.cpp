// CKArmRunnerBase: the run of a whole job (the sink, the preparation, the
// generation into a checksummed file, the download), the job body with its
// fixed steps (control output, fan, centre, border pass, colour pauses,
// return to the start point) and the measuring pass.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace element_types;

// The text of a string-table entry with "%1" replaced.
CString formatString1(UINT id, const CString& arg)
{
    CString text;
    text.LoadString(id);
    text.Replace(L"%1", arg.GetString());
    return text;
}

CKElement* elementAt(CObList* list, POSITION& pos) { return static_cast<CKElement*>(list->GetNext(pos)); }

} // namespace

// The segment list is created once and kept on later calls, while the dash state and the seen
// speeds start afresh each time. Without a device the method stops early and leaves the start
// point and the corner cosine as they were.
void CKArmRunnerBase::initJobMembers()
{
    if (m_pSegments == nullptr)
        m_pSegments = new CKObList(64);
    m_dash.reset();
    m_dMaxSpeedSeen = 0.0;
    m_dMinSpeedSeen = 0.0;
    CKDevice* device = getDevice();
    if (device == nullptr)
        return;
    m_ptStart = device->getStartPoint();
    if (const CKMotionPara* motion = device->getMotionPara()) {
        // The angle is given in degrees and what is kept is the square of its cosine: 60 degrees
        // give 0.5 and so 0.25. Squaring drops the sign, so 120 degrees give 0.25 as well.
        const double c = std::cos(motion->m_iCornerAngle * M_PI / 180.0);
        m_dCornerCosine = c * c;
    }
}

CKArmRunnerBase::CKArmRunnerBase(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                 CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(jobName, sink, settings, progress)
{
    m_pDoc = doc;
}

void CKArmRunnerBase::resetJobCounters()
{
    m_dWorkDone = 0.0;
    m_iElementNumber = 0;
    m_uSimulationInterval = 500;
}

// ---- The run ----

void CKArmRunnerBase::collectRunElements(CKObList& out)
{
    // A run without a document is not an error here: the list stays empty and the job goes on with
    // no elements.
    if (m_pDoc == nullptr)
        return;
    if (m_bSelectedOnly) {
        for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;)
            out.AddTail(m_pDoc->getSelectList()->GetNext(pos));
    } else if (CKRootCompound* root = m_pDoc->getRootCompound()) {
        // Only the direct children of the root are collected. A compound goes in as one entry, and
        // the passes that need its children descend into it themselves.
        if (CKObList* list = root->getChildElementList()) {
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
                out.AddTail(list->GetNext(pos));
        }
    }
}

void CKArmRunnerBase::run(double firstPercent, double lastPercent, const wchar_t* path)
{
    // The document's elements, borrowed: the list lets them go without
    // deleting them however the run ends.
    struct Borrowed : CKObList {
        // The body of this destructor runs before that of CKObList, so the list is already empty
        // when the base class is torn down.
        ~Borrowed() override { RemoveAll(); }
    } children;
    collectRunElements(children);
    runElements(firstPercent, lastPercent, path, &children, false);
}

// Measures first, then writes the job into a sink chosen here, and only then decides what counts
// as done: a finished file, a successful download, or a generated fast preview. The result is also
// left in m_bJobDone.
bool CKArmRunnerBase::runElements(double firstPercent, double lastPercent, const wchar_t* path, CKObList* elements,
                                  bool flag)
{
    // The fast preview wins over a path: with both set, no file is written to that path.
    const bool toFile = !m_bFastPreview && path != nullptr && *path != L'\0';
    // The runner owns its sink, so a sink passed to the constructor is deleted here and replaced
    // by one that suits this run.
    delete m_pSink;
    m_pSink = nullptr;
    // The offline file sink writes beside its place and replaces an earlier
    // file only when the job is complete, so a failed or cancelled job
    // leaves nothing behind and that file stays as it was.
    if (m_bFastPreview)
        m_pSink = new CKJobExporter;
    else if (toFile)
        m_pSink = new CKFileJobExporter(CString(path));
    else
        m_pSink = new CKFileCachedJobExporter(CString(L"c:\\job.tmp"), true);
    m_pSink->setProgress(m_pProgress);

    bool generated = false;
    // The preparation has to come first, because it fills the job maxima that go into the file
    // start and the work total by which the progress of each element is divided.
    if (prepare(elements))
        generated = generateJob(firstPercent, lastPercent, elements, flag);

    if (toFile) {
        m_bJobDone = generated;
    } else if (generated && !m_bFastPreview) {
        CKDevice* device = getDevice();
        // Each part of the target falls back on its own: the value from setDownloadTarget, then
        // the device, then the exporter's default. An empty host or a negative port or timeout
        // means "not set", so a port of -1 without a device ends as DEFAULT_PORT.
        CString host = m_sDownloadHost;
        int port = m_iDownloadPort;
        int timeout = m_iDownloadTimeout;
        if (device != nullptr) {
            if (host.IsEmpty())
                host = device->getIpAddressText();
            if (port < 0)
                port = device->getPort();
            if (timeout < 0)
                timeout = device->getNetSetting()->m_iTimeout;
        }
        CKSocketIOJobExporter socket(host, port < 0 ? CKSocketIOJobExporter::DEFAULT_PORT : port,
                                     timeout < 0 ? CKSocketIOJobExporter::DEFAULT_TIMEOUT_MS : timeout);
        CKArmOutputData output;
        // The cast holds because this branch excludes both the file run and the fast preview,
        // which leaves the cached sink as the only one that can have been made above.
        m_bJobDone = output.download(&socket, static_cast<CKFileCachedJobExporter*>(m_pSink), device, m_sJobName,
                                     m_uJobLength);
    } else {
        // The fast preview has a plain CKJobExporter as its sink, so it must be ruled out before
        // the cast to the cached one. For a real job that failed, the temporary file is removed
        // here.
        if (!generated && !m_bFastPreview)
            static_cast<CKFileCachedJobExporter*>(m_pSink)->removeTempFile();
        m_bJobDone = generated && m_bFastPreview;
    }
    // The statistics depend on the generation alone, so they are shown even when the download did
    // not succeed.
    if (generated && m_bStatistics)
        showStatistics();
    delete m_pSink;
    m_pSink = nullptr;
    return m_bJobDone;
}

void CKArmRunnerBase::setDownloadTarget(const CString& host, int port, int timeoutMs)
{
    m_sDownloadHost = host;
    m_iDownloadPort = port;
    m_iDownloadTimeout = timeoutMs;
}

void CKArmRunnerBase::showStatistics()
{
    CString text;
    // A tenth is added to the light-on and light-off times before they are split by 60: 60 and 40
    // make 100, then 110, shown as 1 and 50.
    const int total = static_cast<int>(std::lround(1.1 * (m_dLightOnTime + m_dLightOffTime)));
    text.Format(IDS_LIGHT_LENGTHS, static_cast<int>(std::lround(m_dLightOnLength)),
                static_cast<int>(std::lround(m_dLightOffLength)), total / 60, total % 60);
    AfxMessageBox(text.GetString(), MB_ICONINFORMATION);
}

CString CKArmRunnerBase::unsupportedElements(CKObList* elements)
{
    CString text;
    // Engraving areas turned into bitmaps need the view's rasterising.
    if (m_pSettings == nullptr || m_pSettings->m_iEngraveToBmp == 0 || m_rasterizeElement)
        return text;
    int areas = 0;
    // A lambda cannot call itself by name, so it receives itself as its first argument in order to
    // descend into compounds. An element that is an engraving area is counted and not entered.
    auto count = [&](auto&& self, CObList* list) -> void {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(list, pos);
            if (e == nullptr)
                continue;
            if (e->isElementType(TYPE_ENGRAVE_AREA))
                ++areas;
            else if (auto* compound = dynamic_cast<CKCompound*>(e); compound && compound->getChildElementList())
                self(self, compound->getChildElementList());
        }
    };
    if (elements != nullptr)
        count(count, elements);
    if (areas > 0)
        text.Format(L"The job holds %d engraving area(s), which the setting \"EngraveToBmp\" engraves as bitmaps, "
                    L"but no rasterising of the view is at hand here; switch \"EngraveToBmp\" off.",
                    areas);
    return text;
}

// The checks that can refuse the job run before collectJobMaxima, which may ask the user about
// speeds, so nobody answers questions about a job that is refused anyway. False means that no
// generation follows, either after an error message or because the user declined.
bool CKArmRunnerBase::prepare(CKObList* elements)
{
    CString refused = unsupportedElements(elements);
    if (refused.IsEmpty())
        refused = checkScanResolutions(elements);
    if (!refused.IsEmpty()) {
        AfxMessageBox(refused.GetString(), MB_ICONERROR);
        return false;
    }
    if (!collectJobMaxima(elements))
        return false;
    walkElements(elements, nullptr);
    return true;
}

bool CKArmRunnerBase::generateJob(double firstPercent, double lastPercent, CKObList* elements, bool flag)
{
    m_dProgressStart = firstPercent;
    m_dProgressEnd = lastPercent;
    m_dProgressSpan = lastPercent - firstPercent;
    // The position has to be set before anything is written, since the centring move and the
    // border pass both read it as the place to come back to.
    m_ptCurrent = m_ptStart;
    m_iMotionCount = 0;
    m_iRowCount = 0;
    m_iByteCount = 0;
    m_uChecksum = 0;
    m_uJobLength = 0;
    try {
        if (!m_pSink->open())
            throw CKException("Failed to start.");
        // The size, the counts and the element number are known only when the body is done.
        // Placeholders therefore hold the room at the front, and finishFile receives the real
        // values at the end.
        writeHeaderPlaceholder();
        writeFileStartPlaceholder();
        writeJobThumbnail(elements);
        m_bLaserTypeFlag = m_device.laserType == 1;
        writeLaserPara(m_bLaserTypeFlag);
        writeEnergyTable();
        writeTimeBase();
        writeDeviceParams();
        writeElements(elements, flag);
        writeFileEnd();
        finishFile(fileStartValues());
        // The length is taken after finishFile, so it includes whatever that call still counted.
        // runElements hands it to the download.
        m_uJobLength = static_cast<uint32_t>(m_iByteCount);
        if (!m_pSink->close())
            throw CKException("Failed to end.");
        return true;
    } catch (const CKException& e) {
        // A file that could not be written is named, with why.
        const CString failure = m_pSink->getFailure();
        if (e.getType() != CKException::TYPE_CANCELLED)
            AfxMessageBox(formatString1(IDS_JOB_FAILED, failure.IsEmpty() ? armJobFieldCause(e.getMessage()) : failure)
                              .GetString(),
                          MB_ICONERROR);
        // Nothing of a failed or cancelled job is kept.
        m_pSink->abandon();
        return false;
    }
}

CKArmFileStartValues CKArmRunnerBase::fileStartValues() const
{
    CKArmFileStartValues v;
    // The size is the byte count at the moment of the call plus 2, so 1000 bytes give 1002. In
    // generateJob that moment lies after writeFileEnd and before finishFile.
    v.fileSize = static_cast<uint32_t>(m_iByteCount) + 2u;
    v.lineCount = static_cast<uint32_t>(m_iMotionCount + m_iRowCount);
    v.elementCount = static_cast<uint32_t>(m_iElementNumber);
    v.cutPower = m_maxima.cutPower;
    v.engravePower = m_maxima.engravePower;
    v.cutSpeed = m_maxima.cutSpeed;
    v.engraveSpeed = m_maxima.engraveSpeed;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The structure starts zeroed, so a year of 0 means that no time was delivered. The date
    // fields then keep the defaults of CKArmFileStartValues.
    if (now.wYear > 0) {
        v.year = now.wYear;
        v.month = now.wMonth;
        v.day = now.wDay;
        v.hour = now.wHour;
        v.minute = now.wMinute;
        v.second = now.wSecond;
    }
    return v;
}

void CKArmRunnerBase::writeFileStart(bool laserTypeFlag, BYTE record[FILE_START_SIZE], uint32_t fileLength)
{
    CKArmFileStartValues v = fileStartValues();
    v.fileSize = fileLength;
    // The powers are scaled by the device's laser type, which the flag
    // reflects.
    const int laserType = m_device.laserType;
    // The flag overrides the laser type only between 1 and not 1: a set flag forces 1, a clear
    // flag turns 1 into 0 and leaves another type, such as 2, alone. The device value is shared
    // with the rest of the runner, so it is put back right after the record is built.
    m_device.laserType = laserTypeFlag ? 1 : (laserType == 1 ? 0 : laserType);
    buildFileStart(v, record);
    m_device.laserType = laserType;
    for (int i = 0; i < FILE_START_SIZE; ++i)
        m_uChecksum += record[i];
}

// ---- Measuring pass ----

void CKArmRunnerBase::walkElements(CKObList* elements, CKTransformer* t)
{
    m_dWorkTotal = 0.0;
    m_bMeasuring = true;
    // Clears the measuring flag on every way out, also when a visit throws. If it stayed set, the
    // next job would only be measured and its elements would not be written.
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{m_bMeasuring};
    const bool bitmapsTogether = m_pSettings != nullptr && m_pSettings->m_bBmpCompound;
    const bool areasTogether = m_pSettings != nullptr && m_pSettings->m_bEngraveCompound;
    CObList bitmaps, areas;
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(elements, pos);
            if (e == nullptr)
                continue;
            if (bitmapsTogether && e->isElementType(TYPE_BITMAP))
                bitmaps.AddTail(e);
            else if (areasTogether && e->isElementType(TYPE_ENGRAVE_AREA))
                areas.AddTail(e);
            else
                e->visit(this, t);
        }
    }
    // The groups must be handled before the function ends, while the measuring flag is still set.
    engraveBitmapGroups(bitmaps, t, nullptr);
    engraveAreaGroups(areas, t);
}

void CKArmRunnerBase::beginElementRange(double work)
{
    // Maps the work done so far onto the progress range. With a range of 0 to 100, a total of 200,
    // 50 already done and 30 for this element, it gets 25 to 40. A total of zero is replaced by 1
    // to avoid the division by zero.
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    m_dElementStart = m_dProgressStart + m_dProgressSpan * m_dWorkDone / total;
    m_dWorkDone += work;
    m_dElementEnd = m_dProgressStart + m_dProgressSpan * m_dWorkDone / total;
    m_dElementSpan = m_dElementEnd - m_dElementStart;
}

// ---- Job maxima ----

bool CKArmRunnerBase::collectJobMaxima(CKObList* elements)
{
    CKDevice* device = getDevice();
    // The maxima start from defaults on every run, so a faster or stronger earlier job leaves no
    // trace in this one.
    m_maxima = CKArmJobMaxima{};
    m_maxima.idleSpeed = m_device.idleSpeed;
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    auto countPath = [&](CKElement* e) {
        // A path counts only if its colour has a layer and that layer is included in the cut, the
        // same test by which beginElement leaves paths out.
        CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(e->getColorIndex()) : nullptr;
        if (layer == nullptr || layer->m_bCutIncluded == 0)
            return;
        const CKCutSetting& s = layer->m_CutSetting;
        m_maxima.cutSpeed = std::max(m_maxima.cutSpeed, s.m_dCuttingSpeedS);
        m_maxima.cutPower = std::max(m_maxima.cutPower, clampEnergy(s.m_fEnergyLightOut, ratio, 1, device));
    };
    auto countEngraving = [&](CKEngraveSetting* layer) {
        if (layer == nullptr)
            return;
        m_maxima.engraveSpeed = std::max(m_maxima.engraveSpeed, layer->m_dWorkSpeedS);
        m_maxima.engravePower = std::max(m_maxima.engravePower, layer->getEnergy(ratio, 0));
        // An engraving layer can also cut its bounding box. That cut counts towards the cutting
        // maxima, not the engraving ones.
        if (layer->m_bCutBBox != 0) {
            m_maxima.cutSpeed = std::max(m_maxima.cutSpeed, layer->m_dCutBboxSpeedS);
            m_maxima.cutPower = std::max(m_maxima.cutPower, layer->getCutBBoxEnergy(ratio, 0));
        }
    };
    auto walk = [&](auto&& self, CObList* list) -> void {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(list, pos);
            if (e == nullptr)
                continue;
            if (e->isElementType(TYPE_BITMAP)) {
                countEngraving(bitmapLayerOf(e));
            } else if (e->isElementType(TYPE_ENGRAVE_AREA)) {
                countEngraving(engravingLayerOf(e));
            } else if (auto* compound = dynamic_cast<CKCompound*>(e)) {
                if (compound->getChildElementList() != nullptr)
                    self(self, compound->getChildElementList());
            } else if (e->isGraphicElement()) {
                countPath(e);
            }
        }
    };
    if (elements != nullptr)
        walk(walk, elements);
    // Speed limits are checked only for a device outside the generic family; otherwise the maxima
    // stand as collected.
    if (device == nullptr || device->isGenericFamily())
        return true;
    const bool debug = m_pSettings != nullptr && m_pSettings->isDebugMode();
    auto ask = [&](double& speed, double limit, UINT question) {
        // Both speeds are compared as rounded whole numbers after multiplying by 60, so tiny
        // differences raise no question. With a limit of 50, a speed of 50.004 gives 3000 and
        // passes, while 50.01 gives 3001 and asks.
        const int asked = static_cast<int>(std::floor(speed * 60.0 + 0.5));
        if (asked <= static_cast<int>(std::floor(limit * 60.0 + 0.5)))
            return true;
        CString text;
        text.Format(question, asked);
        if (AfxMessageBox(text.GetString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        // The speed is a reference into m_maxima: a yes lowers the job maximum to the limit, and
        // the settings of the layers stay untouched. Any other answer ends the job.
        speed = limit;
        return true;
    };
    if (!ask(m_maxima.cutSpeed, device->getMaxCutSpeed(debug), IDS_CUT_SPEED_OUT_OF_RANGE))
        return false;
    return ask(m_maxima.engraveSpeed, device->getMaxEngraveSpeed(), IDS_ENGRAVE_SPEED_OUT_OF_RANGE);
}

// ---- Element visiting ----

int CKArmRunnerBase::beginElement(CKElement* e, CKTransformer* t)
{
    if (e == nullptr || e->isElementType(TYPE_SKIPPED))
        return 0;
    // With its own setting in force the runner skips the lookup of layers, and with it the
    // measuring and the exclusion of layers.
    if (m_bOwnSetting)
        return 1;
    resetDashState();
    CKPath* path = dynamic_cast<CKPath*>(e);
    if (path == nullptr) {
        const bool bitmap = e->isElementType(TYPE_BITMAP);
        if (bitmap || e->isElementType(TYPE_ENGRAVE_AREA)) {
            CKEngraveSetting* layer = bitmap ? bitmapLayerOf(e) : engravingLayerOf(e);
            if (layer == nullptr)
                return 0;
            // Engraved elements are weighed by the length of their scan lines at the layer's
            // resolution, paths further down by the perimeter of their box. Both go into the same
            // total.
            const double work = elementScanLength(e, t, layer->m_iScanDpi);
            if (m_bMeasuring) {
                m_dWorkTotal += work;
                return 0;
            }
            if (m_dWorkTotal <= 0.0)
                m_dWorkTotal = 1.0;
            beginElementRange(work);
            if (bitmap) {
                engraveBitmap(static_cast<CKBitmap*>(e), layer, t, m_dElementStart, m_dElementEnd);
                return 0;
            }
            if (m_pSettings != nullptr && m_pSettings->m_iEngraveToBmp != 0) {
                // The picture belongs to this block and is freed once it is engraved. If the
                // rasteriser is missing or returns nothing, the element is skipped.
                std::unique_ptr<CKBitmap> picture(m_rasterizeElement ? m_rasterizeElement(e, 10000, 10000) : nullptr);
                if (picture)
                    engraveBitmap(picture.get(), layer, t, m_dElementStart, m_dElementEnd);
            } else if (auto* area = dynamic_cast<CKEngraveArea*>(e)) {
                engraveVectorArea(area, t, m_dElementStart, m_dElementEnd);
            }
            return 0;
        }
        if (dynamic_cast<CKCompound*>(e) != nullptr)
            m_bCompoundSeen = true;
        return 1;
    }
    CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
    CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr;
    if (layer == nullptr || layer->m_bCutIncluded == 0)
        return 0;
    if (m_bMeasuring) {
        m_dWorkTotal += bboxPerimeter(path, t);
        return 0;
    }
    return beginPath(path, t, &layer->m_CutSetting);
}

void CKArmRunnerBase::endElement(CKElement* e)
{
    if (e == nullptr || e->isElementType(TYPE_SKIPPED))
        return;
    if (dynamic_cast<CKPath*>(e) != nullptr) {
        endPath(static_cast<CKPath*>(e));
        return;
    }
    if (dynamic_cast<CKCompound*>(e) != nullptr)
        m_bCompoundSeen = false;
}

// ---- The job body ----

void CKArmRunnerBase::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    // The counters must start at zero here, because the work done drives the progress ranges and
    // the element number ends up in the file start. An empty list returns after this, with no
    // start, border or end steps written.
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKDevice* device = getDevice();
    const CKControlPara* control = device != nullptr ? device->getControlPara() : nullptr;
    const CKMotionPara* motion = device != nullptr ? device->getMotionPara() : nullptr;
    const double idle = m_device.idleSpeed;
    writeStartCut();
    if (motion != nullptr && motion->m_iCompensate != 0)
        moveOffToCentre();
    if (device != nullptr)
        runProcessList(device->getProcessControl()->m_DeviceProcessBeforeList);

    startBox(elements, nullptr);

    const bool autoColor = m_pSettings != nullptr && m_pSettings->m_iAutoColor != 0;
    int previousLayer = 0;
    CObList bitmaps, areas;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(elements, pos);
        if (e == nullptr)
            continue;
        // A pause is written at each change of colour, counted from colour 0. Colours 0, 0, 2, 2,
        // 0 give two pauses, and a first element of colour 2 gives one before it.
        if (autoColor && e->getColorIndex() != previousLayer) {
            writeColourPause();
            previousLayer = e->getColorIndex();
        }
        if (e->isElementType(TYPE_GRID_DOT))
            continue;
        // Bitmaps and areas take the heads of their layers, and join their
        // lists when the settings engrave them together.
        if (e->isElementType(TYPE_BITMAP))
            visitBitmap(e, nullptr, bitmaps);
        else if (e->isElementType(TYPE_ENGRAVE_AREA))
            visitEngraveArea(e, nullptr, areas);
        else
            writeBodyElement(e, nullptr);
    }
    // Bitmaps and areas engraved together, by layer.
    engraveBitmapGroups(bitmaps, nullptr, nullptr);
    engraveAreaGroups(areas, nullptr);

    switchOutputBit2(true, 0);
    fanOffAtEnd();
    // The head goes back to the start point unless the device says not to, and it does so before
    // the closing process list runs.
    if (control == nullptr || control->m_iFinishNOBackOrg == 0)
        travelTo(m_ptStart, idle, m_dLowestSpeed);
    if (device != nullptr)
        runProcessList(device->getProcessControl()->m_DeviceProcessAfterList);
    if (control != nullptr && control->m_iControl != 0) {
        // Type 0 keeps the output on from startBox until it is released here. Type 1 instead gives
        // a pulse at the end: the bit is cleared, held for the control time, then set again with a
        // dwell of 100. A control time of 0.5 becomes a dwell of 500.
        if (control->m_iControlType == 0) {
            switchControlOutput(false, idle, 0);
        } else if (control->m_iControlType == 1) {
            setBit(m_uFlagWord, 0, false);
            writeDwell(control->m_fControlTime * 1000.0, 0, idle);
            setBit(m_uFlagWord, 0, true);
            writeDwell(100.0, 0, idle);
        }
    }
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, idle);
}

void CKArmRunnerBase::startBox(CKObList* elements, CKTransformer* t)
{
    CKDevice* device = getDevice();
    const CKControlPara* control = device != nullptr ? device->getControlPara() : nullptr;
    // Control output and fan are switched on before the border pass, so their dwells are over when
    // the border is traced. Only control type 0 is switched here; type 1 has its turn at the end
    // of writeElements.
    if (control != nullptr && control->m_iControl != 0 && control->m_iControlType == 0)
        switchControlOutput(true, m_device.idleSpeed, static_cast<DWORD>(control->m_fControlTime * 1000.0));
    if (m_pSettings != nullptr && m_pSettings->m_iCenterPtPosition != 0)
        moveToBoxCentre(elements, t);
    if (device != nullptr && device->getFanControl() != 0)
        switchFan(true, static_cast<DWORD>(device->getFanDelay()));
    if (!isPreviewOn())
        traceBorder(elements, t);
}

void CKArmRunnerBase::writeBodyElement(CKElement* e, CKTransformer* t)
{
    // Grid dots are not cut.
    if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
        return;
    if (e->isElementType(TYPE_PATH_TREE)) {
        writePathTree(e, t);
    } else {
        setHeadMode(4, 4);
        // The number is used before it is raised, so the first element gets 0, and after the last
        // one the member holds the count that fileStartValues reports.
        writeCloseCurveNo(m_iElementNumber++);
        e->visit(this, t);
    }
}

void CKArmRunnerBase::switchControlOutput(bool on, double speed, DWORD ms)
{
    // Output 0 is active low: a clear bit switches it on.
    const bool isOn = (m_uFlagWord & 1u) == 0;
    if (isOn == on)
        return;
    setBit(m_uFlagWord, 0, !on);
    // Only switching on waits. Switching off just changes the flag word, and a call that finds the
    // output already in the wanted state writes nothing.
    if (on && ms != 0)
        writeDwell(ms, 0, speed);
}

void CKArmRunnerBase::switchFan(bool on, DWORD ms)
{
    // Bit 4 is active high, the opposite of output 0. Here the dwell follows a change in either
    // direction.
    const bool isOn = (m_uFlagWord & (1u << 4)) != 0;
    if (isOn == on)
        return;
    setBit(m_uFlagWord, 4, on);
    writeDwell(ms, 0, m_device.idleSpeed);
}

void CKArmRunnerBase::fanOffAtEnd()
{
    CKDevice* device = getDevice();
    // Only fan mode 1 switches the fan off at the end of the job; in the other modes its bit is
    // left as it is.
    if (device != nullptr && device->getFanControl() != 0 && device->getFanMode() == 1)
        switchFan(false, static_cast<DWORD>(device->getFanDelay()));
}

void CKArmRunnerBase::writeColourPause()
{
    travelTo(m_ptStart, m_device.idleSpeed, m_dLowestSpeed);
    const int ms = m_pSettings != nullptr ? m_pSettings->m_iColorDelayTime : 500;
    writeDwell(ms, 0, m_device.idleSpeed);
}

// Makes a short trip towards the centre and back, so that both axes end with a move in a known
// direction, which the approach signs record. The backlash state is reset only after both moves.
void CKArmRunnerBase::moveOffToCentre()
{
    m_bCompensate = true;
    CKDevice* device = getDevice();
    const CKMotionPara* motion = device != nullptr ? device->getMotionPara() : nullptr;
    if (device == nullptr || motion == nullptr)
        return;
    const CKRect area = device->getWorkArea();
    const CKPoint centre((area.left + area.right) / 2.0, (area.top + area.bottom) / 2.0);
    const CKPoint from = m_ptCurrent;
    CKPoint to = from;
    if (from.x < centre.x) {
        // With an area from 0 to 1000 and a head line of 20, a start at 100 goes to 120 and
        // returns with approach -1, while a start at 800 goes to 780 and returns with 1. The limit
        // keeps the trip inside the work area.
        to.x = std::min(from.x + motion->m_dXHeadLine, area.right);
        m_iXApproach = -1;
    } else {
        to.x = std::max(from.x - motion->m_dXHeadLine, area.left);
        m_iXApproach = 1;
    }
    if (from.y < centre.y) {
        to.y = std::min(from.y + motion->m_dYHeadLine, area.bottom);
        m_iYApproach = -1;
    } else {
        to.y = std::max(from.y - motion->m_dYHeadLine, area.top);
        m_iYApproach = 1;
    }
    travelTo(to, m_device.idleSpeed, m_dLowestSpeed);
    travelTo(from, m_device.idleSpeed, m_dLowestSpeed);
    resetBacklash();
}

CKRect CKArmRunnerBase::elementsBox(CKObList* elements, CKTransformer* t)
{
    // The box starts inside out, so the first element replaces all four sides. If no element adds
    // anything it stays invalid, and callers have to test it with isBBoxValid before using it.
    CKRect box(1e300, 1e300, -1e300, -1e300);
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            if (CKElement* e = elementAt(elements, pos))
                e->updateBBox(box, nullptr);
        }
    }
    if (t != nullptr && CKElement::isBBoxValid(box))
        t->transform(box);
    return box;
}

void CKArmRunnerBase::moveToBoxCentre(CKObList* elements, CKTransformer* t)
{
    if (elements == nullptr || elements->IsEmpty())
        return;
    // The box is taken untransformed and only its centre is transformed, so the transformer must
    // not be passed on here or it would be applied twice.
    const CKRect box = elementsBox(elements, nullptr);
    if (!CKElement::isBBoxValid(box))
        return;
    CKPoint centre((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
    if (t != nullptr)
        t->transform(centre);
    travelTo(centre, m_device.idleSpeed, m_dLowestSpeed);
    writeCenterPoint();
}

void CKArmRunnerBase::traceBorder(CKObList* elements, CKTransformer* t)
{
    m_Contour.DeleteAll();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKRect box = elementsBox(elements, t);
    if (!CKElement::isBBoxValid(box))
        return;
    // The border pass borrows the members that the job itself uses: the cut maximum, the head
    // modes and the current setting. They are saved here and put back at the end, so that the
    // first real element finds them unchanged.
    const double highestCut = m_maxima.cutSpeed;
    const int headMode = m_iHeadType;
    const int subHeadMode = m_iSubHeadType;
    CKCutSetting* previousSetting = m_pCutSetting;
    // The setting is divided by 60 to match the other speeds, so the default of 3000 becomes 50.
    // If the job's cut maximum is lower, it is raised for the length of this pass.
    const double borderSpeed = (m_pSettings != nullptr ? m_pSettings->m_iBorderSpeed : 3000) / 60.0;
    if (m_maxima.cutSpeed < borderSpeed)
        m_maxima.cutSpeed = borderSpeed;
    CKCutSetting border;
    border.m_dCuttingSpeedS = borderSpeed;
    const bool lightOn = m_pSettings != nullptr && m_pSettings->m_iBorderLightOut != 0;
    border.m_fEnergy = lightOn ? m_pSettings->m_fBorderEnergy : 0.0f;
    border.m_fEnergy2 = border.m_fEnergy;
    border.m_fEnergyLightOut = 0.1f;
    border.m_fEnergyLightOut2 = 0.1f;
    border.m_bHuff = 1;
    border.m_iHuffType = 2;
    border.m_uiHuffDelaytime = 0;
    border.m_bConstantSpeed = 0;
    border.m_dCuttingReserve = 0.0;
    border.m_bDashed = 0;
    // This points to a local object, so the earlier setting must be restored before the function
    // returns.
    m_pCutSetting = &border;
    beginLayer(&border, getDevice());

    const CKPoint remembered = m_ptCurrent;
    writePreviewStart();
    const int commandsBefore = m_iMotionCount;
    travelTo(CKPoint(box.left, box.top), m_device.idleSpeed, m_dLowestSpeed);
    // A box without width or height is widened by 0.5 on each side, but not below 0: left and
    // right at 10 become 9.5 and 10.5, and at 0.2 they become 0 and 0.7.
    if (std::fabs(box.right - box.left) <= 1e-8) {
        box.left = std::max(box.left - 0.5, 0.0);
        box.right += 0.5;
    } else if (std::fabs(box.bottom - box.top) <= 1e-8) {
        box.top = std::max(box.top - 0.5, 0.0);
        box.bottom += 0.5;
    }
    // The first corner is repeated as the fifth point so that the outline closes.
    const CKPoint corners[5] = {CKPoint(box.left, box.top), CKPoint(box.right, box.top), CKPoint(box.right, box.bottom),
                                CKPoint(box.left, box.bottom), CKPoint(box.left, box.top)};
    m_Contour.DeleteAll();
    for (const CKPoint& p : corners)
        m_Contour.AddTail(new CKArmPowerPoint(new CKLineTo(p), 1));
    // Bit 2 is remembered before the contour is finished and put back afterwards, so the border
    // leaves that output bit as it found it. The other flag bits keep what the pass made of them.
    const uint32_t blower = m_uFlagWord & (1u << 2);
    finishContour(false);
    writeDwell(10.0, 0, m_device.idleSpeed);
    travelTo(remembered, m_device.idleSpeed, m_dLowestSpeed);
    // The count is the number of motions since writePreviewStart, including the travels to the
    // border and back, and is passed on as 16 bits.
    writePreviewEnd(static_cast<uint16_t>(m_iMotionCount - commandsBefore));
    m_uFlagWord = (m_uFlagWord & ~(1u << 2)) | blower;

    m_maxima.cutSpeed = highestCut;
    m_iHeadType = headMode;
    m_iSubHeadType = subHeadMode;
    m_pCutSetting = previousSetting;
}

void CKArmRunnerBase::useDevice(CKDevice* device)
{
    // The order matters: initJobMembers asks for the current device to read the start point, so
    // the device has to be set first, and the current position can only follow once that start
    // point is known.
    setDevice(device);
    setDeviceValues(armDeviceValues(device));
    initJobMembers();
    m_ptCurrent = m_ptStart;
}
