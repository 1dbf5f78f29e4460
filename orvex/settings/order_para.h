// The cutting-order parameters the settings keep: how the automatic ordering
// walks a drawing (by rows, by columns or closest first) and its options.
#pragma once

#include "orvex/settings/ini_values.h"

class CKOrderPara {
public:
    CKOrderPara() = default;
    virtual ~CKOrderPara() = default;

    // Writes "Version" ("0") and the seven values into the section.
    void save(const wchar_t* file, const wchar_t* section) const;
    // Reads the seven values (buffers of 256 characters, the leading number
    // of each text); a key that is absent takes its default text. "Version"
    // is read and ignored. Lengths at or below 0 read as 10.0.
    void load(const wchar_t* file, const wchar_t* section);
    // The values in the writer's order ("Version" left out).
    void listEntries(const wchar_t* section, CKIniEntries& out) const;

    int m_iOrderType = 0;        // 0 by row, 1 by column, 2 closest first
    double m_dRowHeight = 10.0;  // mm
    double m_dColWidth = 10.0;   // mm
    double m_dRadius = 10.0;     // mm, half the side of the search window
    bool m_bOptimizePathStart = false;
    bool m_bOrderAll = false;
    bool m_bAutoOrder = true;
};
