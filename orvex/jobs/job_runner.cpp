/*
 * Carries the bytes of a compiled job to its sink and keeps the running figures that job compilers
 * share. Outgoing data passes through write, which updates byte sum and count before handing on; a
 * refusal by the sink or a cancel from a listener leaves as an exception, so callers need no
 * return codes. Moves can also be fed to a time and length estimate and drawn into a preview
 * device context, which must first be given with setPreview. The row and column traces turn
 * distances from the current head position into pulses, using the factors setDevice takes from the
 * motors.
 */
#include "orvex/jobs/job_runner.h"

#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/pen.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Pulses per mm of a motor: pulses per revolution over travel per
// revolution; 0 without the motor or without travel.
double motorPulsesPerMm(const CKMotorSetting* motor)
{
    // The zero test keeps the division below finite. Example: 10000 pulses per revolution over 50
    // mm of travel give 200 pulses per mm.
    if (motor == nullptr || motor->m_dRl == 0.0)
        return 0.0;
    return static_cast<double>(motor->m_uiRp) / motor->m_dRl;
}

// The settings' current device.
CKDevice* currentDeviceOf(CKSetting* settings)
{
    return settings != nullptr ? settings->getCurrentDevice() : nullptr;
}

// Rounds to the nearest pixel with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundToDevice(double v) { return static_cast<int>(std::lround(v)); }

void throwTransportError() { throw CKException("Transporting error."); }

void throwCancel() { throw CKException(CString(), CKException::TYPE_CANCELLED); }

} // namespace

CKJobRunner::CKJobRunner(const CString& jobName, CKJobExporter* sink, CKSetting* settings, CKProgress* progress)
    : m_pSink(sink), m_pSettings(settings), m_sJobName(jobName), m_pProgress(progress), m_sleep(::Sleep)
{
    // Without settings or a current device the pulse factors keep their initial 0.
    setDevice(currentDeviceOf(settings));
}

CKJobRunner::~CKJobRunner()
{
    delete m_pSink;
    // The device context goes before the pens, since GDI does not delete a pen that is still
    // selected into one. Pens that were never made are null, and deleting null does nothing.
    delete m_pPreviewDC;
    for (CPen*& pen : m_pPowerPens)
        delete pen;
    for (CPen*& pen : m_pColorPens)
        delete pen;
    delete m_pLightOffPen;
}

bool CKJobRunner::prepare(CKObList* elements)
{
    (void)elements;
    // The base accepts every job; a derived compiler overrides this to refuse one.
    return true;
}

// The buffer must hold width bytes. A text that fills the width gets no terminating zero, and a
// longer one is cut. A character such as 0x4E2D keeps just its low byte 0x2D.
void CKJobRunner::putString(BYTE* buffer, const CString& text, int width)
{
    const int n = std::min(width, text.GetLength());
    int i = 0;
    for (; i < n; ++i)
        buffer[i] = static_cast<BYTE>(text[i] & 0xFF);
    for (; i < width; ++i)
        buffer[i] = 0;
}

BYTE* CKJobRunner::putInt(BYTE* buffer, int value, int n)
{
    // The unsigned copy makes the shifts well defined for negative values.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<BYTE>(i < 4 ? (v >> (8 * i)) & 0xFF : 0);
    return buffer + n;
}

void CKJobRunner::setDevice(CKDevice* device)
{
    // A null device is stored too, but the pulse factors of the previous device then stay in
    // place.
    m_pDevice = device;
    if (device == nullptr)
        return;
    m_dPulsesPerMmX = motorPulsesPerMm(device->getMotor(CKDevice::AXIS_X));
    m_dPulsesPerMmY = motorPulsesPerMm(device->getMotor(CKDevice::AXIS_Y));
    m_dPulsesPerMmZ = motorPulsesPerMm(device->getMotor(CKDevice::AXIS_Z));
    m_dPulsesPerMmU = motorPulsesPerMm(device->getMotor(CKDevice::AXIS_U));
    // Just X and Y are compared; the Z and U factors do not enter.
    m_dLargestPulsesPerMm = m_dPulsesPerMmX > m_dPulsesPerMmY ? m_dPulsesPerMmX : m_dPulsesPerMmY;
}

void CKJobRunner::write(const void* bytes, int length)
{
    const BYTE* p = static_cast<const BYTE*>(bytes);
    // Sum and count are taken before the sink is asked, so a refused write is already included in
    // both. Bytes rewritten after a seek are added again, because seek changes neither figure.
    if (!m_bChecksumOff) {
        for (int i = 0; i < length; ++i)
            m_uChecksum += p[i];
    }
    m_iByteCount += length;
    if (!m_pSink->writeAndCount(bytes, length))
        throwTransportError();
}

void CKJobRunner::seek(int offset, int origin)
{
    if (!m_pSink->seek(offset, origin))
        throwTransportError();
}

void CKJobRunner::seekToEnd()
{
    if (!m_pSink->seekToEnd())
        throwTransportError();
}

void CKJobRunner::reportProgress(double percent)
{
    // The cast drops the fraction: 99.9 is reported as 99.
    if (m_pProgress != nullptr && m_pProgress->setPercent(static_cast<int>(percent)) == 1)
        throwCancel();
}

void CKJobRunner::checkCancel()
{
    if (m_pCancelListener != nullptr && m_pCancelListener->setPercent(1) == 1)
        throwCancel();
}

double moveTime(BYTE kind, double d, double vs, double vc, double ve, double a)
{
    // Start and end are taken as one point within 0.00001 mm; the ramp kinds then take no time.
    const bool still = CKMathUtil::isEqual(d, 0.0, 0.00001);
    switch (kind) {
    case CKJobRunner::MOVE_ACCEL_DECEL: {
        if (still)
            return 0.0;
        // Ramp lengths follow from the speed change, |v1² - v2²| / 2a, and ramp times from |v1 -
        // v2| / a. With vs = ve = 0, vc = 100, a = 1000 and d = 50, both ramps are 5 mm and 0.1 s,
        // and the other 40 mm run at vc for 0.4 s: 0.6 s in all.
        const double ra = std::fabs(vc * vc - vs * vs) / (2.0 * a);
        const double rd = std::fabs(vc * vc - ve * ve) / (2.0 * a);
        double t = std::fabs(vc - vs) / a + std::fabs(vc - ve) / a;
        // When the ramps fill the move to within 0.001 mm there is no stretch at constant speed to
        // add.
        if (!CKMathUtil::isEqual(d, ra + rd, 0.001))
            t += (d - ra - rd) / vc;
        return t;
    }
    case CKJobRunner::MOVE_ACCEL: {
        if (still)
            return 0.0;
        // The ramp comes first and the rest runs at the end speed ve; vc is not used. From 0 to
        // 100 mm/s at 1000 mm/s² over 25 mm: 0.1 s for the 5 mm ramp plus 20 / 100 = 0.2 s.
        const double ra = (ve * ve - vs * vs) / (2.0 * a);
        double t = (ve - vs) / a;
        if (!CKMathUtil::isEqual(ra, d, 0.001))
            t += (d - ra) / ve;
        return t;
    }
    case CKJobRunner::MOVE_DECEL: {
        if (still)
            return 0.0;
        // Mirror of the accelerating kind: the stretch before the ramp runs at the start speed vs.
        const double rd = std::fabs(ve * ve - vs * vs) / (2.0 * a);
        double t = std::fabs(ve - vs) / a;
        if (!CKMathUtil::isEqual(rd, d, 0.001))
            t += (d - rd) / vs;
        return t;
    }
    case CKJobRunner::MOVE_CONSTANT:
        // No check for zero speed here; addMoveStatistics turns a resulting infinity or NaN into
        // 0.
        return d / vc;
    default:
        return 0.0;
    }
}

void CKJobRunner::addMoveStatistics(const CKPoint& from, const CKPoint& to, bool laserOn, BYTE kind, double vs,
                                    double vc, double ve, double acceleration)
{
    if (!m_bStatistics)
        return;
    const double d = from.distance(to);
    double t = moveTime(kind, d, vs, vc, ve, acceleration);
    // A move handed without a speed (or acceleration) has no time to add:
    // the estimate stays a finite number of seconds.
    if (!std::isfinite(t) || t < 0.0)
        t = 0.0;
    // The length counts even when the time was set to 0 above.
    if (laserOn) {
        m_dLightOnLength += d;
        m_dLightOnTime += t;
    } else {
        m_dLightOffLength += d;
        m_dLightOffTime += t;
    }
}

CString CKJobRunner::getStatisticsText(double timeFactor) const
{
    const double total = (m_dLightOnTime + m_dLightOffTime) * timeFactor;
    // Minutes and seconds are truncated, not rounded: 125.9 s gives 2 minutes and 5 seconds.
    const int minutes = static_cast<int>(total / 60.0);
    const int seconds = static_cast<int>(total - minutes * 60.0);
    CString text;
    text.Format(IDS_LIGHT_LENGTHS, static_cast<int>(m_dLightOnLength + 0.5), static_cast<int>(m_dLightOffLength + 0.5),
                minutes, seconds);
    return text;
}

void CKJobRunner::countRun(uint32_t pulses)
{
    ++m_uRunCount;
    m_dRunPulseTotal += pulses;
    // The shortest run starts at the largest 32-bit value, so the first smaller count replaces it;
    // with no runs counted, that start value is what the getter answers.
    if (pulses < m_uShortestRun)
        m_uShortestRun = pulses;
}

void CKJobRunner::setPreview(CDC* dc, CKTransformer* transformer, bool fast, int delayMs)
{
    if (fast) {
        m_bFastPreview = true;
    } else {
        m_bPreviewWithDelay = true;
        m_iSimulationDelay = delayMs;
    }
    // Passing the same context again must not delete it, hence the comparison.
    if (dc != m_pPreviewDC) {
        delete m_pPreviewDC;
        m_pPreviewDC = dc;
    }
    m_pPreviewTransformer = transformer;
    // Power pens are made once and kept over later calls. Their red rises in steps of 16, from 15
    // for index 0 to 255 for index 15.
    for (int i = 0; i < POWER_PEN_COUNT; ++i) {
        if (m_pPowerPens[i] == nullptr)
            m_pPowerPens[i] = new CPen(PS_SOLID, 1, RGB(static_cast<BYTE>(16 * (i + 1) - 1), 0, 0));
    }
    if (m_pLightOffPen == nullptr)
        m_pLightOffPen = new CPen(PS_SOLID, 1, RGB(0, 0, 255));
    // The colour pens are made afresh at every call (the old ones go).
    static const COLORREF colors[COLOR_PEN_COUNT] = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(255, 0, 255)};
    for (int i = 0; i < COLOR_PEN_COUNT; ++i) {
        delete m_pColorPens[i];
        m_pColorPens[i] = new CPen(PS_SOLID, 1, colors[i]);
    }
}

CPen* CKJobRunner::powerPenFor(int powerIndex) const
{
    // Too high an index gets the brightest pen: 20 is treated as 15.
    if (powerIndex >= POWER_PEN_COUNT)
        powerIndex = POWER_PEN_COUNT - 1;
    if (powerIndex >= 0)
        return m_pPowerPens[powerIndex];
    // A negative index means no power level, so a colour pen is used. Outside the fast mode
    // m_iColorIndex must lie within the colour pens, as it is not checked here.
    return m_bFastPreview ? m_pColorPens[0] : m_pColorPens[m_iColorIndex];
}

void CKJobRunner::sleepMs(DWORD ms)
{
    // An empty function set through setSleepFunction means no waiting at all.
    if (m_sleep)
        m_sleep(ms);
}

void CKJobRunner::drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex)
{
    if (!isPreviewOn() || m_pPreviewDC == nullptr)
        return;
    CKPoint a = from;
    CKPoint b = to;
    // The copies are transformed while from and to stay in mm, because the timing below needs the
    // real distance.
    if (m_pPreviewTransformer != nullptr) {
        m_pPreviewTransformer->transform(a);
        m_pPreviewTransformer->transform(b);
    }
    CDC* dc = m_pPreviewDC;
    CPen* previous = dc->SelectObject(laserOn ? powerPenFor(powerIndex) : m_pLightOffPen);
    const bool animate = laserOn && m_pSettings != nullptr && m_pSettings->m_iPreviewSpeedSet != 0;
    if (animate) {
        const double d = from.distance(to);
        const double speed = m_pSettings->m_iPreviewSpeedS;
        // One step for each full 2 mm of travel; a move shorter than that gets none.
        int steps = static_cast<int>(d / 2.0);
        double stepX = 0.0;
        double stepY = 0.0;
        DWORD ms = 0;
        if (steps > 0) {
            CKVector dir(b.x - a.x, b.y - a.y);
            const double length = a.distance(b);
            dir.normalize();
            stepX = dir.x * (length / steps);
            stepY = dir.y * (length / steps);
            // The wait for each step, with the step vector in device units. Example: 10 mm at 100
            // mm/s give 5 steps of 20 ms, together the 100 ms the move takes.
            ms = static_cast<DWORD>(d * 1000.0 / speed / steps);
        }
        // Steps under one millisecond cannot be timed, so the move is drawn in one line followed
        // by its whole time. 10 mm at 5000 mm/s would need 0.4 ms a step; it becomes one wait of 2
        // ms.
        if (ms == 0) {
            steps = 0;
            ms = static_cast<DWORD>(d * 1000.0 / speed);
        }
        dc->MoveTo(roundToDevice(a.x), roundToDevice(a.y));
        double x = a.x;
        double y = a.y;
        for (int i = 0; i < steps; ++i) {
            // Asked before each step, so a cancel does not have to wait for the end of a long
            // move.
            checkCancel();
            x += stepX;
            y += stepY;
            dc->LineTo(roundToDevice(x), roundToDevice(y));
            sleepMs(ms);
        }
        checkCancel();
        // Ends exactly on the target, whatever rounding the added steps have gathered.
        dc->LineTo(roundToDevice(b.x), roundToDevice(b.y));
        if (steps == 0)
            sleepMs(ms);
    } else {
        checkCancel();
        dc->MoveTo(roundToDevice(a.x), roundToDevice(a.y));
        dc->LineTo(roundToDevice(b.x), roundToDevice(b.y));
    }
    if (previous != nullptr)
        dc->SelectObject(previous);
}

double CKJobRunner::previewSpeed() const
{
    return m_pSettings != nullptr ? m_pSettings->m_iPreviewSpeedS : 1000.0;
}

bool CKJobRunner::isPreviewAnimated(bool laserOn) const
{
    // The null test must come first, as the next operand reads the settings.
    return laserOn && m_pSettings != nullptr && m_pSettings->m_iPreviewSpeedSet != 0 && previewSpeed() > 0.0;
}

void CKJobRunner::drawPreviewPiece(const CKPoint& a, const CKPoint& b, bool firstHead, bool secondHead)
{
    // The caller must have a preview context and have selected the pen; neither is checked here.
    CDC* dc = m_pPreviewDC;
    for (int head = 0; head < 2; ++head) {
        if ((head == 0 && !firstHead) || (head == 1 && !secondHead))
            continue;
        CKPoint p = a;
        CKPoint q = b;
        if (head == 1) {
            // The offset is added before the transform, so it is scaled like the drawing. With a
            // distance of 100, a piece from x = 0 to 10 appears for the second head from 100 to
            // 110.
            p.x += m_dHeadDistance;
            q.x += m_dHeadDistance;
        }
        if (m_pPreviewTransformer != nullptr) {
            m_pPreviewTransformer->transform(p);
            m_pPreviewTransformer->transform(q);
        }
        dc->MoveTo(roundToDevice(p.x), roundToDevice(p.y));
        dc->LineTo(roundToDevice(q.x), roundToDevice(q.y));
    }
}

void CKJobRunner::endPreviewMove(CPen* previous)
{
    // Counterpart of the caller's SelectObject; it also needs a preview context.
    if (previous != nullptr)
        m_pPreviewDC->SelectObject(previous);
    if (m_iSimulationDelay > 0)
        sleepMs(static_cast<DWORD>(m_iSimulationDelay));
}

void CKJobRunner::drawPreviewArc(const CKPoint& from, const CKPoint& to, const CKPoint& centre, double radius,
                                 bool counterClockwise, bool laserOn, int powerIndex)
{
    if (!m_bPreviewWithDelay || m_pPreviewDC == nullptr)
        return;
    CKPoint a = from;
    CKPoint b = to;
    // Opposite corners of the square around the full circle, which ArcTo takes as its bounding
    // box.
    CKPoint corner1(centre.x - radius, centre.y - radius);
    CKPoint corner2(centre.x + radius, centre.y + radius);
    if (m_pPreviewTransformer != nullptr) {
        m_pPreviewTransformer->transform(a);
        m_pPreviewTransformer->transform(b);
        m_pPreviewTransformer->transform(corner1);
        m_pPreviewTransformer->transform(corner2);
    }
    CDC* dc = m_pPreviewDC;
    CPen* previous = dc->SelectObject(laserOn ? powerPenFor(powerIndex) : m_pLightOffPen);
    // The direction is a state of the device context, so it has to be set before ArcTo.
    dc->SetArcDirection(counterClockwise ? AD_COUNTERCLOCKWISE : AD_CLOCKWISE);
    // A transformer may flip an axis: the box is taken with its corners in order.
    const int left = roundToDevice(std::min(corner1.x, corner2.x));
    const int right = roundToDevice(std::max(corner1.x, corner2.x));
    const int top = roundToDevice(std::min(corner1.y, corner2.y));
    const int bottom = roundToDevice(std::max(corner1.y, corner2.y));
    dc->ArcTo(left, top, right, bottom, roundToDevice(a.x), roundToDevice(a.y), roundToDevice(b.x),
              roundToDevice(b.y));
    if (previous != nullptr)
        dc->SelectObject(previous);
    if (m_iSimulationDelay > 0)
        sleepMs(static_cast<DWORD>(m_iSimulationDelay));
}

namespace {

void writeTraceLine(CStdioFile* file, const char* name, int number, double pulses, double minimum, int lines)
{
    char line[256];
    // snprintf cuts the line at the buffer size, so a long name cannot overrun it.
    std::snprintf(line, sizeof line, "***%s=%d, pulse=%.0f, min=%.0f, numberOfLines=%d\n", name, number, pulses,
                  minimum, lines);
    if (file == nullptr || !file->IsOpen())
        return;
    // A trace that cannot be written is dropped (an earlier one stays); the
    // job goes on.
    try {
        file->WriteString(CString(line));
    } catch (CFileException* e) {
        // MFC file exceptions are caught by pointer and must be released with Delete. Abort closes
        // the file without throwing, so later trace calls find it not open and return early.
        e->Delete();
        file->Abort();
    }
}

} // namespace

void CKJobRunner::traceRow(CStdioFile* file, int row, double x)
{
    ++m_iTraceLines;
    // Adds the last stretch, from the head position to x, as whole pulses with the fraction
    // dropped: 10 mm at 200 pulses per mm add 2000. It must come before the line is written, and
    // m_ptCurrent must still hold the old position.
    m_dTracePulses += static_cast<uint32_t>(std::fabs(x - m_ptCurrent.x) * m_dPulsesPerMmX);
    writeTraceLine(file, "row", row, m_dTracePulses, m_dTraceMinimum, m_iTraceLines);
    // The counters restart even if nothing could be written, so the next line covers its own row
    // alone.
    m_dTracePulses = 0.0;
    m_dTraceMinimum = 65536.0;
    m_iTraceLines = 0;
}

void CKJobRunner::traceColumn(CStdioFile* file, int column, double y)
{
    ++m_iTraceLines;
    // Same as traceRow but along Y with the Y factor. Both share one set of counters, so a trace
    // of either kind resets the other.
    m_dTracePulses += static_cast<uint32_t>(std::fabs(y - m_ptCurrent.y) * m_dPulsesPerMmY);
    writeTraceLine(file, "col", column, m_dTracePulses, m_dTraceMinimum, m_iTraceLines);
    m_dTracePulses = 0.0;
    m_dTraceMinimum = 65536.0;
    m_iTraceLines = 0;
}
