// Resource ids of the add-in library (res/resources.list).
#pragma once

inline constexpr unsigned IDB_SENDFACE = 20011;  // 32 x 32, 16 colours
inline constexpr unsigned IDB_SENDMASK = 20012;
inline constexpr unsigned IDB_SYNCFACE = 20013;  // 31 x 31, 16 colours
inline constexpr unsigned IDB_SYNCMASK = 20014;

inline constexpr unsigned IDS_CMDBAR_NAME = 20018;  // "Quillbrook"
inline constexpr unsigned IDS_SENDBTN_CAPTION = 20019;
inline constexpr unsigned IDS_SYNCBTN_CAPTION = 20020;

// A failed step of a service operation, and the failure's details when it gave none.
inline constexpr unsigned IDS_OPERATION_FAILED = 20012;  // "Operation Failed!"
inline constexpr unsigned IDS_LOGIN_FAILED = 20022;

inline constexpr unsigned IDR_APPID_SCRIPT = 20000;  // REGISTRY: the AppID keys
inline constexpr unsigned IDR_BUTTON_IMAGE = 20003;  // RCDATA: 32 x 32 PNG with alpha, both ribbon buttons
inline constexpr unsigned IDS_CUSTOM_UI = 20039;     // the ribbon's custom UI document
