// A saved position of the explorer command bar, as the settings store hands it out
// (CmdBarTop, CmdBarLeft, CmdBarPos, CmdBarRowIndex, CmdBarVisible).
#pragma once

#include <cstdint>

#include "qbwin/com.h"

struct CCmdBarState {
    std::int32_t Top = -1;
    std::int32_t Left = -1;
    std::int32_t Position = -1;
    std::int32_t RowIndex = -1;
    std::int32_t Visible = 0;

    // Puts Top, Left, Position and RowIndex on the Office bar and hides it; the first
    // failure is returned, E_POINTER for no bar. Visible is not applied: whoever shows the
    // bar reads it.
    qbwin::HRESULT Apply(qbwin::IDispatch* bar) const;
};
