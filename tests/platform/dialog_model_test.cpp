// The dialog models' data exchange, events and nested dialogs, and the
// conversions they share with the window layer's DDX.
#include "platform/dialog_model.h"
#include "platform/data_exchange.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

namespace {

using platform::ControlKind;
using platform::ExchangeType;

struct ReadCase {
    const wchar_t* text;
    ExchangeType type;
    bool ok;
    double value;
};

TEST(DataExchange, ReadsTextsAsTheFrameworkDoes)
{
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
        CString prompt = platform::readExchangeValue(c.text, c.type, v);
        EXPECT_EQ(prompt.IsEmpty(), c.ok) << CString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << CString(c.text).ToUtf8();
        }
    }
    double v = 0;
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::Int, v), CString(L"Please enter an integer."));
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::UInt, v), CString(L"Please enter a positive integer."));
    EXPECT_EQ(platform::readExchangeValue(L"x", ExchangeType::Float, v), CString(L"Please enter a number."));
}

TEST(DataExchange, RangePromptsAndForms)
{
    EXPECT_TRUE(platform::checkExchangeRange(ExchangeType::Int, 72000, 0, 72000).IsEmpty());
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Int, 72001, 0, 72000),
              CString(L"Please enter an integer between 0 and 72000."));
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Double, -2.01, -2, 2),
              CString(L"Please enter a number between -2 and 2."));
    EXPECT_EQ(platform::checkExchangeRange(ExchangeType::Double, 0.0005, 0.001, 100),
              CString(L"Please enter a number between 0.001 and 100."));
    // A float compares in its own precision: 100.000001 reads as 100.
    double v = 0;
    ASSERT_TRUE(platform::readExchangeValue(L"100.000001", ExchangeType::Float, v).IsEmpty());
    EXPECT_TRUE(platform::checkExchangeRange(ExchangeType::Float, v, 0, 100).IsEmpty());
    EXPECT_EQ(platform::checkExchangeLength(L"abcd", 3), CString(L"Please enter no more than 3 characters."));
    EXPECT_EQ(platform::formatExchangeReal(83.333333333333343, false), CString(L"83.3333333333333"));
    EXPECT_EQ(platform::formatExchangeReal(0.1f, true), CString(L"0.1"));
    EXPECT_EQ(platform::formatExchangeInteger(-5), CString(L"-5"));
}

// A small model: an integer 1..10, a double, a check and a radio group.
class SampleModel : public platform::CDialogModel {
public:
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
    std::vector<std::string> m_Events;

protected:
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
    EXPECT_EQ(m.getResult(), platform::CDialogModel::RESULT_OPEN);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please enter an integer between 1 and 10."));
    EXPECT_EQ(m.m_iValue, 5);

    m.typeText(10, L"7");
    m.click(12);
    m.click(20);
    m.click(41);
    m.click(IDOK);
    EXPECT_EQ(m.getResult(), IDOK);
    EXPECT_EQ(m.m_iValue, 7);
    EXPECT_EQ(m.m_iCheck, 0);
    EXPECT_EQ(m.m_iRadio, 0);
    EXPECT_EQ(m.m_iOther, 1);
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
    row.cells[1].check = 0;
    m.rows(50).push_back(row);
    m.toggleCell(50, 0, 0);  // a text cell: nothing
    m.toggleCell(50, 0, 1);
    m.toggleCell(50, 1, 1);  // no such row
    EXPECT_EQ(m.rows(50)[0].cells[1].check, 1);
    EXPECT_EQ(m.m_Events, (std::vector<std::string>{"cell 50 0 1"}));
}

TEST(DialogModel, NestedDialogsAndPickersGoThroughTheHook)
{
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_NE(r.model, nullptr);
        EXPECT_TRUE(r.model->isInitialized());
        r.model->typeText(10, L"3");
        r.model->click(IDOK);
        return platform::DialogAnswer{};
    });
    script.answer(platform::DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = IDOK;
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
    EXPECT_EQ(outer.runModal(again), IDCANCEL);
    EXPECT_FALSE(outer.pickColour(0, colour));
}

} // namespace
