// A sample gateway plug-in: an in-process server outside the system, built the way a third
// party would build one. It keeps every notice it is sent as a file,
// <profile>/AppData/SampleGateway/notice-<n>.xml, and answers with a <result> element.
//
// Its behaviour comes from its own settings under HKEY_CURRENT_USER\<kSettingsKey>, read on
// each call, so tests can use it as a double:
//   Name    its display name ("Sample Gateway")
//   Answer  the text of its reply, inserted as it stands ("Noted by the sample gateway")
//   Mode    ok        S_OK, "<reply><result>Answer</result></reply>"
//           noresult  S_OK, "<reply>Answer</reply>"
//           sfalse    S_FALSE, with the ok reply (which callers must not use)
//           fail      SendDocs fails with E_FAIL, keeps nothing and gives no reply
//           failname  GetName fails with E_FAIL; SendDocs as ok
//           anything else counts as ok.
#pragma once

#include "qbwin/guid.h"

namespace samplegw {

// constexpr without inline: a unique symbol would keep the library from being unloaded.
constexpr qbwin::CLSID kClsid{0x7D3B9E41, 0x2C5A, 0x4F18, {0x9B, 0x6E, 0x0A, 0x1C, 0x2D, 0x3E, 0x4F, 0x51}};
constexpr const char* kProgId = "Quillbrook.SampleGateway";
constexpr const char* kSettingsKey = "Software\\Quillbrook\\SampleGateway";
constexpr const char* kNoticeFolder = "SampleGateway";

}  // namespace samplegw
