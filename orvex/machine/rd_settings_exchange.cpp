// The RD settings pages' parameter table and exchange (see
// rd_settings_exchange.h).
#include "orvex/machine/rd_settings_exchange.h"

#include "orvex/document/path_geometry.h"
#include "orvex/machine/settings_page.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/device.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using W = RdWrite;
using R = RdRead;

// The rules of the laser, other and motion pages.
const CKRdParamRule PAGE_RULES[] = {
    // Laser page (vendor block).
    {1024, W::Const, R::None, 1, "LaserPara/1024"},
    {1025, W::Plain, R::Int, 0, "Laser Type"},
    {1026, W::Const, R::None, 0, "LaserPara/1026"},
    {1027, W::Bool, R::IsOne, 0, "Enable Laser"},
    {1028, W::Bool, R::IsOne, 0, "Enable Laser"},
    {1029, W::Const, R::Thousandth, 1, "Min. Power"},
    {1030, W::Const, R::None, 1, "LaserPara/1030"},
    {1031, W::Plain, R::Thousandth, 0, "Limit Power"},
    {1032, W::Plain, R::None, 0, "Limit Power"},
    {1033, W::Plain, R::Thousandth, 0, "Laser freq"},
    {1034, W::Plain, R::None, 0, "Laser freq"},
    {1035, W::Plain, R::Int, 0, "Preginition freq"},
    {1036, W::Plain, R::None, 0, "Preginition freq"},
    {1037, W::Plain, R::Thousandth, 0, "Preginition pulse"},
    {1038, W::Plain, R::None, 0, "Preginition pulse"},
    {1039, W::Plain, R::Level, 0, "Signal level"},
    {1040, W::Plain, R::None, 0, "Signal level"},
    {1041, W::Bool, R::IsOne, 0, "Water Protected1"},
    {1042, W::Bool, R::IsOne, 0, "Water Protected2"},
    {1043, W::Bool, R::IsOne, 0, "Supply Info"},
    {1283, W::Plain, R::Truncate, 0, "Broken Delay"},
    {1284, W::Bool, R::IsOne, 0, "Enable Door-Alarm"},
    {1285, W::Bool, R::IsOne, 0, "Enable Output"},
    {1286, W::Const, R::None, 0, "Others/1286"},
    // Motion page (user block).
    {4096, W::PerMinuteRound, R::PerMinute, 0, "Idle speed"},
    {4097, W::Plain, R::Plain, 0, "Idle acc"},
    {4098, W::Plain, R::Truncate, 0, "Idle delay"},
    {4099, W::PerMinuteRound, R::PerMinute, 0, "Start speed (cutting)"},
    {4100, W::Plain, R::Plain, 0, "Min acc"},
    {4101, W::Plain, R::Plain, 0, "Cut acc"},
    {4103, W::Plain, R::Truncate, 0, "Acc Mode"},
    {4104, W::Plain, R::Truncate, 0, "Cut acc factor"},
    {4105, W::Plain, R::Truncate, 0, "Idle acc factor"},
    {4106, W::Plain, R::Truncate, 0, "Speed factor"},
    {4352, W::PerMinuteRound, R::PerMinute, 0, "Start speed (horizontal engraving)"},
    {4353, W::PerMinuteRound, R::PerMinute, 0, "Start speed (vertical engraving)"},
    {4354, W::Plain, R::Plain, 0, "Acc (horizontal engraving)"},
    {4355, W::Plain, R::Plain, 0, "Acc (vertical engraving)"},
    {4356, W::PerMinuteRound, R::PerMinute, 0, "Line shift speed"},
    // Other page (user block).
    {4608, W::MsToSeconds, R::SecondsToMs, 0, "Delay before feed"},
    {4609, W::Plain, R::Plain, 0, "Delay after feed"},
    {4610, W::Const, R::None, 0, "Others/4610"},
    {4611, W::Const, R::None, 0, "Others/4611"},
    {4864, W::PerMinute, R::PerMinute, 0, "Home speed"},
    {5377, W::Plain, R::Int, 0, "Return Position"},
    {5379, W::Plain, R::Plain, 0, "Reverse Distance X"},
    {5380, W::Plain, R::Plain, 0, "Reverse Distance Y"},
};

// One axis of the motor page: offsets 0..15 from its base.
const CKRdParamRule AXIS_RULES[16] = {
    {0, W::Plain, R::Int, 0, "Dir Polarity"},
    {1, W::Plain, R::Int, 0, "Limit polarity"},
    {2, W::NotBool, R::IsZero, 0, "S_Pulse"},
    {3, W::PulseLength, R::PulseLength, 0, "Cycle Length"},
    {4, W::Plain, R::Int, 0, "Max. Range"},
    {5, W::PerMinute, R::PerMinute, 0, "Max. Speed"},
    {6, W::PerMinute, R::PerMinute, 0, "Max.Start Speed"},
    {7, W::Plain, R::Truncate, 0, "Max. Accel"},
    {8, W::Plain, R::Truncate, 0, "EStop Accel"},
    {9, W::Bool, R::NotZero, 0, "Enable Limit Triger"},
    {10, W::Const, R::NotZero, 1, "Enable Reset"},
    {11, W::Plain, R::Thousandth, 0, "Origin Setting"},
    {12, W::Bool, R::NotZero, 0, "Key Reverse"},
    {13, W::PerMinute, R::PerMinute, 0, "Key Start Speed"},
    {14, W::Plain, R::Truncate, 0, "Key Accel"},
    {15, W::Bool, R::NotZero, 0, "PWMEdge"},
};
// Kept apart from AXIS_RULES because its numbers lie one apart, 4865 to 4868, while the other axis
// numbers lie 256 apart.
const CKRdParamRule OPEN_RESET_RULE = {4865, W::Bool, R::NotZero, 0, "Open Reset"};

// Built once, on the first call, and not changed afterwards. Pointers to its entries therefore
// stay valid, which rdParamRule relies on.
const std::map<int, CKRdParamRule>& ruleMap()
{
    static const std::map<int, CKRdParamRule> rules = [] {
        std::map<int, CKRdParamRule> m;
        // emplace keeps the first rule for a number and drops a later one without notice, so a
        // number must appear once across the tables.
        for (const CKRdParamRule& r : PAGE_RULES)
            m.emplace(r.number, r);
        for (int axis = 0; axis < 4; ++axis) {
            // Takes a copy of the rule, since the number is shifted and the table is const. Max.
            // Speed, offset 5, becomes 5, 261, 517 and 773 for the four axes.
            for (CKRdParamRule r : AXIS_RULES) {
                r.number += 256 * axis;
                m.emplace(r.number, r);
            }
            CKRdParamRule open = OPEN_RESET_RULE;
            open.number += axis;
            m.emplace(open.number, open);
        }
        return m;
    }();
    return rules;
}

} // namespace

// Returns null for a number without a rule; rdSetParam and rdGetParam then pass the value through
// unconverted.
const CKRdParamRule* rdParamRule(int number)
{
    const auto& m = ruleMap();
    auto it = m.find(number);
    return it == m.end() ? nullptr : &it->second;
}

// The rules come out in ascending order of number, because the map is sorted by it.
const std::vector<CKRdParamRule>& rdParamRules()
{
    static const std::vector<CKRdParamRule> all = [] {
        std::vector<CKRdParamRule> v;
        for (const auto& [n, r] : ruleMap())
            v.push_back(r);
        return v;
    }();
    return all;
}

// The axis numbers 0 to 783 fall in the vendor block, but Open Reset, from 4865, falls in the user
// block, so the motor page's numbers span both.
RdBlock rdBlockOf(int number)
{
    return number < 4096 ? RdBlock::Vendor : RdBlock::User;
}

// Converts from page units to machine units. `second` matters to PulseLength only, where it is the
// pulse count per cycle.
double rdWriteValue(const CKRdParamRule& rule, double value, double second)
{
    switch (rule.write) {
    // The page's value is ignored; 1026, for instance, is sent as 0 whatever was passed in.
    case W::Const:
        return rule.constant;
    case W::Plain:
        return value;
    case W::Bool:
        return value != 0.0 ? 1.0 : 0.0;
    // The machine's sense is the reverse of the box: S_Pulse ticked is sent as 0. R::IsZero turns
    // it back when reading.
    case W::NotBool:
        return value != 0.0 ? 0.0 : 1.0;
    case W::PerMinute:
        return value / 60.0;
    // 1000 mm/min is 16.666... mm/s and is sent as 16.667. PerMinute above sends the quotient
    // unrounded.
    case W::PerMinuteRound:
        return roundToThousandth(value / 60.0);
    case W::MsToSeconds:
        return value / 1000.0;
    // Turns a length per cycle into thousandths of it per pulse: 40 mm over 8000 pulses gives 40 *
    // 1000 / 8000 = 5. Reading gives 5 * 8000 / 1000 = 40 again.
    case W::PulseLength:
        // A pulse count of 0 has no length per pulse; 0 is sent.
        return second != 0.0 ? value * 1000.0 / second : 0.0;
    }
    return value;
}

namespace {

// roundToInt's rounding (x + 0.5 truncated toward zero) kept in a double, so
// that a reply beyond an int's range is never converted.
double roundedToWhole(double x)
{
    // 2.4 gives 2 and 2.5 gives 3. An infinite value stays infinite and is turned away later by
    // rdGetParam.
    return std::trunc(x + 0.5);
}

} // namespace

// Converts from machine units to page units, the counterpart of rdWriteValue.
double rdReadValue(const CKRdParamRule& rule, double v, double second)
{
    switch (rule.read) {
    // None does not block a read, it only leaves the value as it came. The read orders below leave
    // such numbers out.
    case R::None:
    case R::Plain:
        return v;
    case R::Int:
        return roundedToWhole(v);
    case R::Thousandth:
        return roundToThousandth(v);
    case R::Truncate:
        return std::trunc(v);
    // Rounding to a whole number hides what was lost when writing: 16.667 * 60 = 1000.02 shows as
    // 1000 again.
    case R::PerMinute:
        return roundedToWhole(v * 60.0);
    case R::SecondsToMs:
        return v * 1000.0;
    // Only values within 0.1 of 1 count as set, so a reply of 2 reads as off here but as on under
    // NotZero.
    case R::IsOne:
        return std::fabs(v - 1.0) < 0.1 ? 1.0 : 0.0;
    case R::NotZero:
        return std::fabs(v) < 0.0001 ? 0.0 : 1.0;
    case R::IsZero:
        return std::fabs(v) < 1e-8 ? 1.0 : 0.0;
    // Reduces the reply to 0 or 1: 0.4 gives 0, while 0.6 and 3 both give 1.
    case R::Level:
        return roundedToWhole(v) == 0.0 ? 0.0 : 1.0;
    // Needs the pulse count in `second`, so the caller must have that first. With a count of 0 the
    // length comes out as 0.
    case R::PulseLength:
        return roundToThousandth(v * second / 1000.0);
    }
    return v;
}

// Holds the 22 laser page numbers, all in the vendor block. 1283 and 1286 stand beside them in the
// rule table but are sent by the other page.
const std::vector<int>& rdLaserWriteOrder()
{
    static const std::vector<int> order = {1024, 1025, 1029, 1030, 1031, 1032, 1033, 1034, 1039, 1040, 1035,
                                           1036, 1037, 1038, 1041, 1042, 1026, 1285, 1284, 1027, 1028, 1043};
    return order;
}

// Leaves out the numbers whose rule reads None: constants, and the second of two numbers that
// carry the same field, such as 1032 after 1031. The condition on 1028 is not applied here; the
// code walking the list has to do that.
const std::vector<int>& rdLaserReadOrder()
{
    // 1028 is read only when 1027 is not 1.
    static const std::vector<int> order = {1025, 1029, 1031, 1033, 1035, 1037, 1039,
                                           1285, 1284, 1027, 1028, 1041, 1042, 1043};
    return order;
}

// All 16 numbers are in the user block. Home speed, 4864, is sent with this page although its rule
// stands among those of the other page.
const std::vector<int>& rdMotionWriteOrder()
{
    static const std::vector<int> order = {4096, 4097, 4098, 4101, 4099, 4100, 4106, 4105,
                                           4104, 4352, 4353, 4354, 4355, 4356, 4864, 4103};
    return order;
}

// Shares the write list, as every number in it has a read conversion. A number added for writing
// only would also be read.
const std::vector<int>& rdMotionReadOrder()
{
    return rdMotionWriteOrder();
}

// The other page has values in both blocks, so its numbers are split into one list per block.
const std::vector<int>& rdOtherVendorWriteOrder()
{
    static const std::vector<int> order = {1283, 1286};
    return order;
}

// 4610 and 4611 are sent as constants and have no field on the page, so the read order omits them.
const std::vector<int>& rdOtherUserWriteOrder()
{
    static const std::vector<int> order = {5379, 5380, 4608, 4609, 4610, 4611, 5377};
    return order;
}

// 1286 is missing because it is a constant with nothing to read back.
const std::vector<int>& rdOtherVendorReadOrder()
{
    static const std::vector<int> order = {1283};
    return order;
}

const std::vector<int>& rdOtherUserReadOrder()
{
    // The reverse distances are numbers of the user block: they are read
    // once that block is uploaded.
    static const std::vector<int> order = {5379, 5380, 5377, 4609, 4608};
    return order;
}

// Gives 17 numbers, the 16 axis offsets and Open Reset. `axis` must be 0 to 3 and is not checked:
// 4 would give numbers from 1024 on, which belong to the laser page.
std::vector<int> rdMotorAxisOrder(int axis)
{
    static const int offsets[] = {3, 4, 11, 14, 5, 2, 10, 7, 8, 0, 1, 12, 9, 15, -1, 13, 6};
    std::vector<int> out;
    const int b = 256 * axis;
    // The -1 marks the place of Open Reset, which does not follow the 256 spacing. For axis 1 the
    // list begins 259, 260, 267, and the marker becomes 4866.
    for (int o : offsets)
        out.push_back(o < 0 ? 4865 + axis : b + o);
    return out;
}

// ---------------------------------------------------------------- exchange

void rdSetParam(int number, double value, double second)
{
    const CKRdParamRule* rule = rdParamRule(number);
    RD_SetMachinePara(number, rule != nullptr ? rdWriteValue(*rule, value, second) : value);
}

// On false, `field` is left untouched, so the caller's earlier value stays in place. It is
// assigned only after both checks for finite numbers have passed.
bool rdGetParam(int number, double& field, double second)
{
    double v = 0.0;
    if (RD_GetMachinePara(number, &v) != RD_OK || !std::isfinite(v))
        return false;
    const CKRdParamRule* rule = rdParamRule(number);
    const double read = rule != nullptr ? rdReadValue(*rule, v, second) : v;
    // A reply whose conversion leaves the numbers (1e308 mm/s in mm/min) is
    // refused as one not given.
    if (!std::isfinite(read))
        return false;
    field = read;
    return true;
}

// Throws rather than returning a status, so that a failed transfer ends the surrounding read or
// output step at once. The caller picks the message by string id.
void rdUpload(RdBlock block, unsigned failureText)
{
    const RD_STATUS s = block == RdBlock::Vendor ? RD_UploadVendorPara() : RD_UploadUserPara();
    if (s != RD_OK)
        throw CKException(LoadString(failureText));
}

// Sends the block to the machine. The exception ends the output step that called it, and
// rdOutputProcedure shows its text.
void rdDownload(RdBlock block)
{
    const RD_STATUS s = block == RdBlock::Vendor ? RD_DownloadVendorPara() : RD_DownloadUserPara();
    if (s != RD_OK)
        throw CKException(LoadString(IDS_SEND_FAILED));
}

CKRdConnection::CKRdConnection(CKDevice* device) : m_pDevice(device)
{
    // A null device counts as not connected; the order of the test keeps connectRd from being
    // called on it.
    m_bOpen = m_pDevice != nullptr && m_pDevice->connectRd();
}

CKRdConnection::~CKRdConnection()
{
    // Closes only what the constructor opened. It also runs when an exception leaves the scope.
    // The device must outlive this object.
    if (m_bOpen)
        m_pDevice->closeRd();
}

// Returns false only when the user declines. True means the attempt was made, even if connecting
// or reading failed and a message was shown, so it must not be taken as success.
bool rdReadinProcedure(platform::CDialogModel& page, int button, CKDevice* device, const std::function<void()>& read,
                       unsigned successText)
{
    page.enable(button, false);
    if (!confirmReadin(page)) {
        page.enable(button, true);
        return false;
    }
    bool done = false;
    {
        // The inner scope closes the connection before the button is enabled again and before the
        // success message waits for the user.
        CKRdConnection link(device);
        if (!link.isOpen()) {
            page.messageBox(connectFailureText(device, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
        } else {
            // Only CKException is turned into a message, so `read` has to report its failures as
            // that type.
            try {
                read();
                done = true;
            } catch (const CKException& e) {
                page.messageBox(e.getMessage(), MB_OK);
            }
        }
    }
    page.enable(button, true);
    // A successText of 0 means the caller wants no message.
    if (done && successText != 0)
        page.messageBox(successText, MB_OK | MB_ICONINFORMATION);
    return true;
}

// Returns true only when the steps ran through without an exception, unlike rdReadinProcedure.
bool rdOutputProcedure(platform::CDialogModel& page, int button, CKDevice* device, const CKRdOutputSteps& steps)
{
    // Runs before the button is disabled and the password asked for, so a refusal here has nothing
    // to undo.
    if (steps.takeControls && !steps.takeControls())
        return false;
    page.enable(button, false);
    if (!askSettingsPassword(page)) {
        page.enable(button, true);
        return false;
    }
    bool done = false;
    {
        CKRdConnection link(device);
        if (!link.isOpen()) {
            page.messageBox(connectFailureText(device, LoadString(IDS_CANNOT_CONNECT)), MB_OK);
        } else {
            // The uploads finish before anything is written, and a failed one skips both write and
            // afterWrite, so no values are set on top of a block that did not arrive.
            bool uploaded = true;
            try {
                for (RdBlock b : steps.uploads)
                    rdUpload(b, steps.uploadFailureText);
            } catch (const CKException& e) {
                page.messageBox(e.getMessage(), MB_OK);
                uploaded = false;
            }
            if (uploaded) {
                try {
                    if (steps.write)
                        steps.write();
                    // Reached only if write did not throw. Both steps are optional, and leaving
                    // both out still counts as done.
                    if (steps.afterWrite)
                        steps.afterWrite();
                    done = true;
                } catch (const CKException& e) {
                    page.messageBox(e.getMessage(), MB_OK);
                }
            }
        }
    }
    // By now the connection is closed, but the button stays disabled until the message has been
    // answered.
    if (done)
        page.messageBox(214, MB_OK | MB_ICONINFORMATION);
    page.enable(button, true);
    return done;
}
