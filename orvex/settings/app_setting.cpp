/*
 * Keeps one unowned global pointer; a caller can restore the old store from setAppSetting's
 * answer.
 */
#include "orvex/settings/app_setting.h"

namespace {

CKSetting* g_pAppSetting = nullptr;

} // namespace

CKSetting* getAppSetting()
{
    return g_pAppSetting;
}

CKSetting* setAppSetting(CKSetting* setting)
{
    CKSetting* previous = g_pAppSetting;
    g_pAppSetting = setting;
    return previous;
}
