/*
 * Checks that the program folder is ORVEX_HOME plus a slash, and that the firmware and device ini
 * folders are fixed names appended to it.
 */
#include "orvex/settings/module_folder.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ModuleFolder, FoldersUnderTheProgramFolder)
{
    const std::wstring home = platform::fromUtf8(std::getenv("ORVEX_HOME")) + L"/";
    EXPECT_EQ(std::wstring(getModuleFolder()), home);
    EXPECT_EQ(std::wstring(getFirmwareFolder()), home + L"Firmware\\");
    EXPECT_EQ(std::wstring(getDeviceIniFolder()), home + L"ini\\Device\\");
}
