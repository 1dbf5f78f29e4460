// The picture a window paints into before copying it to the screen: it grows
// with the window and never shrinks, and is drawn without antialiasing.
#pragma once

#include "platform/dc_cairo.h"

#include <memory>

namespace platform {

class CBackBuffer {
public:
    // The buffer, at least width x height pixels: when it is smaller it is
    // made anew, filled with the colour. Null when it cannot be made (then
    // the caller paints directly).
    CImageDC* ensure(int width, int height, COLORREF fill)
    {
        if (!m_pDC || m_nWidth < width || m_nHeight < height) {
            reset();
            if (width > 0 && height > 0) {
                auto buffer = std::make_unique<CImageDC>(width, height, fill);
                if (buffer->IsValid()) {
                    buffer->setRecording(false);
                    buffer->SetAntialias(false);
                    m_pDC = std::move(buffer);
                    m_nWidth = width;
                    m_nHeight = height;
                }
            }
        }
        return m_pDC.get();
    }
    CImageDC* get() const { return m_pDC.get(); }
    void reset()
    {
        m_pDC.reset();
        m_nWidth = m_nHeight = 0;
    }

private:
    std::unique_ptr<CImageDC> m_pDC;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

} // namespace platform
