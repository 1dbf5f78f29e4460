// What the RD settings pages share: the table of controller parameter
// numbers with the conversion of each between a page's field and the double
// the RD library carries, the exchange of one parameter, the uploads and
// downloads of the two parameter blocks, the connection bracket and the
// Readin and Output procedures of the pages.
//
// The controller keeps a vendor block (numbers below 4096) and a user block.
// An upload copies a block into the library, where single parameters are
// read and set; a download sends it back. Reads and sets of one parameter
// are not checked by the pages, with one exception: a parameter the
// controller does not answer leaves its field as it was.
#pragma once

#include "orvex/res/string_ids.h"

#include "platform/dialog_model.h"

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

class CKDevice;

enum class RdBlock { Vendor, User };

// How a field's value becomes the double written to the controller.
enum class RdWrite {
    Const,          // the rule's constant
    Plain,          // as it is
    Bool,           // 1 or 0
    NotBool,        // 0 when set, 1 when clear ("S_Pulse")
    PerMinute,      // mm/min -> mm/s, not rounded
    PerMinuteRound, // roundToThousandth(mm/min / 60)
    MsToSeconds,    // ms / 1000
    PulseLength,    // cycle length (mm) x 1000 / pulses (the second value): um per pulse
};

// How the double read from the controller becomes the field's value.
enum class RdRead {
    None,           // the page does not read it
    Plain,          // as it is
    Int,            // roundToInt
    Thousandth,     // roundToThousandth
    Truncate,       // truncated toward zero
    PerMinute,      // roundToInt(mm/s x 60)
    SecondsToMs,    // x 1000
    IsOne,          // 1 when it equals 1 within 0.1, else 0
    NotZero,        // 1 unless it equals 0 within 0.0001
    IsZero,         // 1 when it equals 0 within 1e-8 ("S_Pulse")
    Level,          // roundToInt: 0 low (0), else high (1)
    PulseLength,    // roundToThousandth(v x pulses (the second value) / 1000)
};

struct CKRdParamRule {
    int number;
    RdWrite write;
    RdRead read;
    double constant;    // RdWrite::Const
    const char* field;  // what the page shows there (for listings)
};

// The rule of a parameter number the pages use; null for any other number.
// The motor numbers b..b+15 (b = 0, 256, 512, 768) and 4865..4868 are
// those of the four axes.
const CKRdParamRule* rdParamRule(int number);
// Every rule in number order (the motor rules of all four axes).
const std::vector<CKRdParamRule>& rdParamRules();
RdBlock rdBlockOf(int number);

// The double written for a field's value (`second`: the pulse count of the
// pulse-length rule).
double rdWriteValue(const CKRdParamRule& rule, double value, double second = 0.0);
// The field's value for a double read back.
double rdReadValue(const CKRdParamRule& rule, double value, double second = 0.0);

// The write and read orders of the pages (numbers as sent and read).
const std::vector<int>& rdLaserWriteOrder();
const std::vector<int>& rdLaserReadOrder();
const std::vector<int>& rdMotionWriteOrder();
const std::vector<int>& rdMotionReadOrder();
const std::vector<int>& rdOtherVendorWriteOrder();
const std::vector<int>& rdOtherUserWriteOrder();
const std::vector<int>& rdOtherVendorReadOrder();
const std::vector<int>& rdOtherUserReadOrder();
// The axis's numbers (0 X, 1 Y, 2 Z, 3 U) in write and read order.
std::vector<int> rdMotorAxisOrder(int axis);

// ---- One parameter inside an uploaded block

// Whether a value converts to T without leaving its range (never one that
// is not a number; integer types truncate toward zero, so anything above
// min - 1 and below max + 1 does).
template <class T>
bool rdFitsIn(double v)
{
    if constexpr (std::is_integral_v<T>) {
        return v > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 &&
               v < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    } else {
        return std::fabs(v) <= static_cast<double>(std::numeric_limits<T>::max());
    }
}

// Sets the parameter to the rule's value for `value` (status not checked).
void rdSetParam(int number, double value, double second = 0.0);
// Reads the parameter through its rule; false, with `field` unchanged, when
// the controller does not answer it or answers a value that is not a
// number, or one whose conversion is not.
bool rdGetParam(int number, double& field, double second = 0.0);
// The same into a field of another type: a value the type cannot hold
// (beyond an int, a negative one for an unsigned field) is refused the same
// way, before it is converted.
template <class T>
bool rdGetParamAs(int number, T& field, double second = 0.0)
{
    double v = 0.0;
    if (!rdGetParam(number, v, second) || !rdFitsIn<T>(v))
        return false;
    field = static_cast<T>(v);
    return true;
}

// Uploads a block; a failure throws CKException with `failureText` (a
// string number, 63540 by default).
void rdUpload(RdBlock block, unsigned failureText = IDS_LOAD_PARAMETER_FAILED);
// Downloads a block; a failure throws CKException with 63519.
void rdDownload(RdBlock block);

// The connection bracket: opens the device's RD connection and closes it
// when it goes (on every path).
class CKRdConnection {
public:
    explicit CKRdConnection(CKDevice* device);
    ~CKRdConnection();
    CKRdConnection(const CKRdConnection&) = delete;
    CKRdConnection& operator=(const CKRdConnection&) = delete;
    bool isOpen() const { return m_bOpen; }

private:
    CKDevice* m_pDevice;
    bool m_bOpen = false;
};

// The Readin button of a page: disable it, ask question 156, connect (63517
// when no connection), run `read`, close; a CKException from `read` is
// shown. Enables the button again. `successText` (0 for none) is shown with
// the information icon when `read` ran through. Answers whether the
// question was confirmed (the laser and other pages then enable Output).
bool rdReadinProcedure(platform::CDialogModel& page, int button, CKDevice* device,
                       const std::function<void()>& read, unsigned successText);

struct CKRdOutputSteps {
    std::function<bool()> takeControls;      // false stops before the password
    std::vector<RdBlock> uploads;            // in order, before writing
    unsigned uploadFailureText = IDS_SEND_FAILED;
    std::function<void()> write;             // the page's writeToController
    std::function<void()> afterWrite;        // saveToDevice where the page does
};

// The Output button of a page: take the controls, disable the button, the
// settings password (nothing is sent without it), connect (63517), the
// uploads (their failure shown, nothing written), the write, the page's own
// store, close, 214 "Output Success". A CKException from the write is shown.
// Enables the button again; answers whether everything ran through.
bool rdOutputProcedure(platform::CDialogModel& page, int button, CKDevice* device, const CKRdOutputSteps& steps);
