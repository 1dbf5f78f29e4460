/*
 * Checks the string table through each way of reading it: by number as a returned text or into a
 * CString, into a buffer of fixed size, with placeholders filled in, and through the CString
 * resource loader. A number that is not in the table gives an empty text, not an error text.
 */
#include "orvex/res/string_table.h"

#include <gtest/gtest.h>

TEST(StringTable, LoadsByNumber)
{
    struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {128, L"Orvex"},
        {63499, L"File '%1' has been modified, do you want to save before you exit?"},
        {63475, L"Length of Light_on: %dmm; Length of Light_off: %dmm; Estimated: %d'%d."},
        {273, L"\nOrvex\nOrvex\nOrvex(*.dru)\n.dru\nOrvex.Document\nOrvex Document"},
        {142, L"Please select directory: "},  // trailing blank kept
        {194, L"Job Name:"},                   // the job name's question
        {195, L""},                            // not in the table
        {33078, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(LoadString(c.id)), c.text) << c.id;
    // The old text must be gone after a failed load, or a caller that ignores the result would
    // show it.
    CString text = L"old";
    EXPECT_FALSE(LoadString(1, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(StringTable, BufferFormCutsAndTerminates)
{
    wchar_t buffer[6] = L"#####";
    // Six elements hold five characters and the terminator; the returned 5 leaves the terminator
    // out.
    EXPECT_EQ(LoadStringW(nullptr, 159, buffer, 6), 5);
    EXPECT_EQ(std::wstring(buffer), L"Conne");
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 6), 0);
    EXPECT_EQ(buffer[0], L'\0');
}

TEST(StringTable, FormatsPlaceholders)
{
    CString out;
    AfxFormatString1(out, 63469, L"/x/code.txt");
    EXPECT_EQ(std::wstring(out), L"/x/code.txt does not exist.");
    AfxFormatString1(out, 63499, L"a%2b");  // an argument's own text is not expanded
    EXPECT_EQ(std::wstring(out), L"File 'a%2b' has been modified, do you want to save before you exit?");
    const LPCTSTR args[] = {L"A", L"B"};
    // With two arguments %3 stays as written. In %%1 the first percent sign is copied and the %1
    // after it is still expanded, which gives %A.
    EXPECT_EQ(std::wstring(formatPlaceholders(L"%2-%1-%3-%%1", args, 2)), L"B-A-%3-%A");
}

TEST(StringTable, PlatformStringResourcesHoldTheTable)
{
    CString text;
    EXPECT_TRUE(text.LoadString(63448));
    EXPECT_EQ(std::wstring(text), L"File does not exist.");
}
