// A saved position of the explorer command bar, as the settings store hands it out.
#pragma once

#include <cstdint>

struct CCmdBarState {
    std::int32_t Top = -1;
    std::int32_t Left = -1;
    std::int32_t Position = -1;
    std::int32_t RowIndex = -1;
    std::int32_t Visible = 0;
};
