// Resource ids of the add-in library (res/resources.list).
#pragma once

inline constexpr unsigned IDB_SENDFACE = 20011;  // 32 x 32, 16 colours
inline constexpr unsigned IDB_SENDMASK = 20012;
inline constexpr unsigned IDB_SYNCFACE = 20013;  // 31 x 31, 16 colours
inline constexpr unsigned IDB_SYNCMASK = 20014;

inline constexpr unsigned IDS_CMDBAR_NAME = 20018;  // "Quillbrook"
inline constexpr unsigned IDS_SENDBTN_CAPTION = 20019;
inline constexpr unsigned IDS_SYNCBTN_CAPTION = 20020;
