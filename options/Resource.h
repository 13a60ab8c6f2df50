// The options library's resource and control ids.
#pragma once

// Registry scripts, pictures and the page's dialog.
constexpr unsigned IDR_QUILLPREFS = 21000;  // the AppID script
constexpr unsigned IDB_PROPPAGE = 21001;    // the toolbox bitmap
constexpr unsigned IDR_PROPPAGE = 21002;    // the class script
constexpr unsigned IDD_PROPPAGE = 21003;
constexpr unsigned IDB_STATEIMAGES = 21005;

// Controls of the page.
constexpr int IDC_MAKERECEIPT = 21000;
constexpr int IDC_SHOWRECEIPT = 21001;
constexpr int IDC_GOTOSHORTCUTS = 21002;
constexpr int IDC_USERNAME = 21003;
constexpr int IDC_CONTEXTID = 21004;
constexpr int IDC_TEST = 21005;
constexpr int IDC_GATEWAYS = 21006;
constexpr int IDC_TESTSTATUS = 21007;
constexpr int IDC_VERSION = 21008;
constexpr int IDC_SERVER = 21009;

// Strings.
constexpr unsigned IDS_INTERNALERROR = 21004;
constexpr unsigned IDS_TESTRUNNING = 21005;
constexpr unsigned IDS_TESTVALID = 21006;
constexpr unsigned IDS_TESTINVALID = 21007;
constexpr unsigned IDS_TESTFAILED = 21008;
constexpr unsigned IDS_ACCOUNTTOOLONG = 21009;
constexpr unsigned IDS_TABINUSERNAME = 21010;
