/*
 * Keeps the settings record as a function-local static, so references to it stay valid across a
 * reset.
 */
#include "intake/import_setting.h"

#include <cmath>

double CKImportSetting::effectiveDxfScale() const
{
    if (!std::isfinite(m_dDxfScale) || m_dDxfScale == 0.0)
        return 1.0;
    return m_dDxfScale;
}

CKImportSetting& importSetting()
{
    static CKImportSetting setting;
    return setting;
}

void resetImportSetting()
{
    importSetting() = CKImportSetting();
}
