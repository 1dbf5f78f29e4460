// The dialog models' data exchange, events and nested dialogs, and the
// conversions they share with the window layer's DDX.
#include "platform/dialog_model.h"
#include "platform/data_exchange.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using platform::ControlKind;
using platform::ExchangeType;

// Checks the text conversions and range prompts behind dialog data exchange, then drives whole
// dialog models by typing, clicking and spinning, with no window. SampleModel ties control ids to
// its members in one exchange routine that runs both ways: initialising fills the controls from
// the members, and OK reads them back and closes the dialog only when the values pass. Prompts,
// nested dialogs and pickers go to a DialogScript, whose answers have to be queued before the
// dialog is run. The last test registers a template, builds a model from it and steps an edit's
// number with up-down arrows. In the reading table the value counts only when ok is true.
struct ReadCase {
    const wchar_t* text;
    ExchangeType type;
    bool ok;
    double value;
};

TEST(DataExchange, ReadsTextsAsTheFrameworkDoes)
{
    // Integers are held to 32 bits: -2147483648 passes and 2147483648, one above the maximum, is
    // refused. Spaces around a number and a plus sign are accepted; a fraction for an integer, a
    // decimal comma, inf and an empty text are not. 0.1 read as a Float yields the nearest float
    // widened to double, which differs from the double 0.1, and 1e39 fits a double but exceeds the
    // largest float, about 3.4e38.
    const ReadCase cases[] = {
        {L" 42 ", ExchangeType::Int, true, 42},
        {L"+7", ExchangeType::Int, true, 7},
        {L"-2147483648", ExchangeType::Int, true, -2147483648.0},
        {L"2147483648", ExchangeType::Int, false, 0},
        {L"4.5", ExchangeType::Int, false, 0},
        {L"", ExchangeType::Int, false, 0},
        {L"-1", ExchangeType::UInt, false, 0},
        {L"4294967295", ExchangeType::UInt, true, 4294967295.0},
        {L" -0.125 ", ExchangeType::Double, true, -0.125},
        {L"1e3", ExchangeType::Double, true, 1000},
        {L"1,5", ExchangeType::Double, false, 0},
        {L"inf", ExchangeType::Double, false, 0},
        {L"0.1", ExchangeType::Float, true, static_cast<double>(0.1f)},
        {L"1e39", ExchangeType::Float, false, 0},
    };
    for (const ReadCase& c : cases) {
        double v = 0;
        // The returned string is the prompt to show the user, so an empty one means the text was
        // accepted.
        CString prompt = platform::readExchangeValue(c.text, c.type, v);
        EXPECT_EQ(prompt.IsEmpty(), c.ok) << CString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << CString(c.text).ToUtf8();
        }
    }
    double v = 0;
    // The wording follows the type asked for, as the same text gets three different prompts.
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::Int, v), CString(L"Please enter an integer."));
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::UInt, v), CString(L"Please enter a positive integer."));
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::Float, v), CString(L"Please enter a number."));
}

TEST(DataExchange, RangePromptsAndForms)
{
    // Both limits belong to the range: 72000 passes and 72001 does not.
    EXPECT_TRUE(platform::checkExchangeRange(ExchangeType::Int, 72000, 0, 72000).IsEmpty());
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Int, 72001, 0, 72000),
              CString(L"Please enter an integer between 0 and 72000."));
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Double, -2.01, -2, 2),
              CString(L"Please enter a number between -2 and 2."));
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Double, 0.0005, 0.001, 100),
              CString(L"Please enter a number between 0.001 and 100."));
    // A float compares in its own precision: 100.000001 reads as 100.
    double v = 0;
    // Floats near 100 are roughly 0.0000076 apart, so the extra 0.000001 is already lost when v is
    // set, and the upper limit of 100 accepts it.
    ASSERT_TRUE(platform::readExchangeValue(L"100.000001", ExchangeType::Float, v).IsEmpty());
    EXPECT_TRUE(platform::checkExchangeRange(ExchangeType::Float, v, 0, 100).IsEmpty());
    EXPECT_EQ(platform::checkExchangeLength(L"abcd", 3), CString(L"Please enter no more than 3 characters."));
    // A double is written with 15 significant digits, which drops the last two of
    // 83.333333333333343. Passing true asks for the shorter float form; at 15 digits, 0.1f widened
    // to double would show as 0.100000001490116.
    EXPECT_EQ(platform::formatExchangeReal(83.333333333333343, false), CString(L"83.3333333333333"));
    EXPECT_EQ(platform::formatExchangeReal(0.1f, true), CString(L"0.1"));
    EXPECT_EQ(platform::formatExchangeInteger(-5), CString(L"-5"));
}

// A small model: an integer 1..10, a double, a check and a radio group.
class SampleModel : public platform::CDialogModel {
public:
    // Adds the controls in code instead of taking them from a registered template. Their order
    // matters: radio buttons that follow one another form a group, so the label 30 ends the group
    // 20..22 and 40 starts the next one.
    SampleModel() : platform::CDialogModel(0)
    {
        addControl(10, ControlKind::Edit);
        addControl(11, ControlKind::Edit);
        addControl(12, ControlKind::CheckBox, L"Check");
        addControl(20, ControlKind::Radio, L"A");
        addControl(21, ControlKind::Radio, L"B");
        addControl(22, ControlKind::Radio, L"C");
        addControl(30, ControlKind::Static, L"label");
        addControl(40, ControlKind::Radio, L"X");
        addControl(41, ControlKind::Radio, L"Y");
        addControl(50, ControlKind::ListCtrl);
        addControl(IDOK, ControlKind::DefButton, L"OK");
        addControl(IDCANCEL, ControlKind::Button, L"Cancel");
    }
    // Serves loading and reading alike, so a member listed here is covered both ways. A radio
    // member holds the zero-based place in the group that starts at the given id: 2 with first id
    // 20 means control 22.
    void doDataExchange(platform::CModelExchange& dx) override
    {
        dx.text(10, m_iValue, 1, 10);
        dx.text(11, m_dValue);
        dx.check(12, m_iCheck);
        dx.radio(20, m_iRadio);
        dx.radio(40, m_iOther);
    }
    int m_iValue = 5;
    double m_dValue = 0.25;
    int m_iCheck = 1;
    int m_iRadio = 2;
    int m_iOther = 0;
    // Notifications as text in the order they came, so a test can compare the whole sequence at
    // once.
    std::vector<std::string> m_Events;

protected:
    // False is the direction from members to controls; the texts and checks read right after
    // init() depend on this call.
    void onInitDialog() override { updateData(false); }
    void onChange(int id) override { m_Events.push_back("change " + std::to_string(id)); }
    void onCheckCell(int id, int row, int column) override
    {
        m_Events.push_back("cell " + std::to_string(id) + " " + std::to_string(row) + " " + std::to_string(column));
    }
};

TEST(DialogModel, ExchangeLoadsValidatesAndKeepsRefusedValues)
{
    platform::DialogScript script;
    SampleModel m;
    m.init();
    EXPECT_EQ(m.getText(10), CString(L"5"));
    EXPECT_EQ(m.getText(11), CString(L"0.25"));
    EXPECT_EQ(m.getCheck(12), 1);
    EXPECT_EQ(m.getCheck(22), 1);
    EXPECT_EQ(m.getCheck(20), 0);
    // Radios separated by a label form two groups.
    EXPECT_EQ(m.getCheck(40), 1);

    m.typeText(10, L"11");
    m.click(IDOK);
    // 11 is above the limit of 10, so OK shows the prompt, leaves the dialog open and does not
    // store the value.
    EXPECT_EQ(m.getResult(), platform::CDialogModel::RESULT_OPEN);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please enter an integer between 1 and 10."));
    EXPECT_EQ(m.m_iValue, 5);

    m.typeText(10, L"7");
    // Turns the check from 1 to 0. The two radio clicks after it each move the choice within their
    // own group only: 20 is place 0 of the first, 41 is place 1 of the second.
    m.click(12);
    m.click(20);
    m.click(41);
    m.click(IDOK);
    EXPECT_EQ(m.getResult(), IDOK);
    EXPECT_EQ(m.m_iValue, 7);
    EXPECT_EQ(m.m_iCheck, 0);
    EXPECT_EQ(m.m_iRadio, 0);
    EXPECT_EQ(m.m_iOther, 1);
    // Only the two typed texts are reported as changes; loading the controls and clicking the
    // check box and radios add nothing.
    EXPECT_EQ(m.m_Events, (std::vector<std::string>{"change 10", "change 10"}));
}

TEST(DialogModel, DisabledButtonsIgnoreClicksAndCheckCellsToggle)
{
    SampleModel m;
    m.init();
    m.enable(12, false);
    m.click(12);
    EXPECT_EQ(m.getCheck(12), 1);
    m.setColumns(50, {L"a", L"b"});
    platform::ModelRow row;
    row.cells.resize(2);
    // A check value of 0 makes this a check cell. The cell before it keeps its default and counts
    // as text, which toggleCell leaves alone.
    row.cells[1].check = 0;
    m.rows(50).push_back(row);
    m.toggleCell(50, 0, 0);  // a text cell: nothing
    m.toggleCell(50, 0, 1);
    m.toggleCell(50, 1, 1);  // no such row
    EXPECT_EQ(m.rows(50)[0].cells[1].check, 1);
    // Of the three calls only the one that changed a cell is reported.
    EXPECT_EQ(m.m_Events, (std::vector<std::string>{"cell 50 0 1"}));
}

TEST(DialogModel, NestedDialogsAndPickersGoThroughTheHook)
{
    platform::DialogScript script;
    // Queued answers are kept by dialog kind. This one works on the nested model itself, so its
    // typing and its OK pass through the same exchange and validation as a user's.
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_NE(r.model, nullptr);
        // Initialising has to come before the handler runs, or loading the members would overwrite
        // what it types.
        EXPECT_TRUE(r.model->isInitialized());
        r.model->typeText(10, L"3");
        r.model->click(IDOK);
        return platform::DialogAnswer{};
    });
    script.answer(platform::DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = IDOK;
        // A COLORREF keeps red in its lowest byte, so this is pure red.
        a.colour = 0x0000FF;
        return a;
    });
    SampleModel outer;
    SampleModel nested;
    EXPECT_EQ(outer.runModal(nested), IDOK);
    EXPECT_EQ(nested.m_iValue, 3);
    COLORREF colour = 0;
    EXPECT_TRUE(outer.pickColour(0, colour));
    EXPECT_EQ(colour, 0x0000FFu);
    // Nothing queued: the nested dialog is cancelled, the picker too.
    SampleModel again;
    // The one modal answer and the one colour answer were used up above.
    EXPECT_EQ(outer.runModal(again), IDCANCEL);
    EXPECT_FALSE(outer.pickColour(0, colour));
}

} // namespace

// Up-down controls: the step of each arrow follows the control's range (the
// default one runs downward, 100 to 0), and an up-down control made to step
// the edit before it moves that edit's number within its range.
TEST(DialogModel, UpDownArrowsStepTowardTheirEndOfTheRange)
{
    struct StepCase {
        int lower, upper;
        int up, down;
    };
    // Up steps toward the upper limit even when that is the smaller number: 100 to 0 gives -1 for
    // up and 1 for down. Equal limits, as in 5 to 5, leave no step at all.
    for (const StepCase& c : {StepCase{100, 0, -1, 1}, StepCase{1, 1000, 1, -1}, StepCase{10, -10, -1, 1},
                              StepCase{5, 5, 0, 0}}) {
        EXPECT_EQ(platform::upDownStep(c.lower, c.upper, true), c.up) << c.lower << ".." << c.upper;
        EXPECT_EQ(platform::upDownStep(c.lower, c.upper, false), c.down) << c.lower << ".." << c.upper;
    }

    constexpr UINT kTemplate = 64901;
    platform::DialogTemplate t;
    t.id = kTemplate;
    const DWORD buddyInt = platform::UDS_AUTOBUDDY | platform::UDS_SETBUDDYINT;
    t.controls = {
        {ControlKind::Edit, 1, L"", 0, 0, 40, 12, 0},
        {ControlKind::Spin, 2, L"", 40, 0, 10, 12, buddyInt},
        // After a label, and without the style that steps the number: no
        // buddy.
        {ControlKind::Edit, 3, L"", 0, 20, 40, 12, 0},
        {ControlKind::Static, -1, L"min", 40, 20, 20, 10, 0},
        {ControlKind::Spin, 4, L"", 60, 20, 10, 12, buddyInt},
        {ControlKind::Edit, 5, L"", 0, 40, 40, 12, 0},
        {ControlKind::Spin, 6, L"", 40, 40, 10, 12, platform::UDS_AUTOBUDDY},
    };
    // Has to happen before a Spun is built, as its constructor takes its controls from the
    // template with this id.
    platform::registerDialogTemplate(t);

    struct Spun : platform::CDialogModel {
        Spun() : platform::CDialogModel(kTemplate) {}
        // Control id and signed step of each arrow, in the order heard.
        std::vector<std::pair<int, int>> heard;
        std::vector<int> changed;
        void onSpin(int id, int delta) override { heard.emplace_back(id, delta); }
        void onChange(int id) override { changed.push_back(id); }
    } m;
    // Buddies are already known after construction, before init(); 0 stands for none.
    EXPECT_EQ(m.findControl(2)->buddy, 1);
    EXPECT_EQ(m.findControl(4)->buddy, 0);
    EXPECT_EQ(m.findControl(6)->buddy, 0);
    // Without its own range control 2 would keep the downward default, and its up arrow would
    // lower the number.
    m.setSpinRange(2, 1, 1000);
    m.init();

    // (arrow, text before, text after)
    struct ArrowCase {
        bool up;
        const wchar_t* before;
        const wchar_t* after;
    };
    // Results are held within 1..1000: 1000 stays on up, 1 stays on down, and 5000 on up comes
    // back to 1000. An empty text steps up to 2, as if it had held 1; unreadable text on down ends
    // at 1, and spaces around a number are ignored.
    for (const ArrowCase& c : {ArrowCase{true, L"1", L"2"}, ArrowCase{true, L"999", L"1000"},
                               ArrowCase{true, L"1000", L"1000"}, ArrowCase{false, L"2", L"1"},
                               ArrowCase{false, L"1", L"1"}, ArrowCase{true, L"", L"2"},
                               ArrowCase{true, L"5000", L"1000"}, ArrowCase{false, L"abc", L"1"},
                               ArrowCase{false, L" 7 ", L"6"}}) {
        m.setText(1, c.before);
        m.spinArrow(2, c.up);
        EXPECT_EQ(m.getText(1), CString(c.after)) << (c.up ? "up from " : "down from ") << CString(c.before).ToUtf8();
    }
    // All nine arrows are heard, including the two that could not move the number. Entry 3 is the
    // first down arrow, so its step is negative.
    ASSERT_EQ(m.heard.size(), 9u);
    EXPECT_EQ(m.heard[0], std::make_pair(2, 1));
    EXPECT_EQ(m.heard[3], std::make_pair(2, -1));
    // The edit heard of each number that changed, as of a typed one.
    EXPECT_EQ(std::count(m.changed.begin(), m.changed.end(), 1), 7);

    // The default range runs downward; the up-down without a buddy leaves
    // every edit alone, and a disabled one is not heard.
    m.heard.clear();
    m.setText(3, L"10");
    m.spinArrow(4, true);
    m.spinArrow(6, true);
    EXPECT_EQ(m.heard, (std::vector<std::pair<int, int>>{{4, -1}, {6, -1}}));
    EXPECT_EQ(m.getText(3), CString(L"10"));
    m.enable(2, false);
    m.setText(1, L"5");
    m.spinArrow(2, true);
    EXPECT_EQ(m.getText(1), CString(L"5"));
    // Still the two entries of controls 4 and 6; the disabled control added none.
    EXPECT_EQ(m.heard.size(), 2u);
}
