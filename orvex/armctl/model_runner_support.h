// What the model job compilers share: the little-endian field writers of
// the job commands, and the device's model record.
#pragma once

#include "orvex/settings/device.h"
#include "platform/message_box.h"
#include "platform/types.h"

#include <cstdint>

namespace armjob {

inline void put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

inline void put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// The device's model record of kind R, or a record with R's defaults when
// the device has none.
template <class R>
const R& modelRecord(const CKDevice* device)
{
    static const R defaults;
    if (device != nullptr) {
        if (auto* own = dynamic_cast<const R*>(device->getAdvancedSetting()))
            return *own;
    }
    return defaults;
}

// The jobs of the material-feeding and two-head models are made of the
// drawing alone: an empty drawing writes no job at all (unlike the base
// compiler, whose empty job still holds its header). The operator is told,
// so that a Save As Offline File that wrote nothing does not pass for one
// that did.
inline void tellEmptyDrawing()
{
    AfxMessageBox(L"The drawing holds no element: no job was written.", MB_ICONEXCLAMATION);
}

} // namespace armjob
