// CSyncBtn: the sync command ("Quilltally-It" on the explorer's bar and the Tasks ribbon). It
// takes the receipt items of the current folder (the selection, or a whole task folder when
// nothing is selected), logs on and runs the sync dialog over them.
//
// One command runs at a time in the process (CCommandGuard): a click while a send or a sync
// runs does nothing.
#pragma once

#include "CmdBtn.h"

class CSyncBtn : public CCmdBtn {
public:
    // The explorer bar's button passes its face, mask and caption ids; the ribbon 0, 0, 0.
    CSyncBtn(unsigned faceId = 0, unsigned maskId = 0, unsigned captionId = 0);
    ~CSyncBtn() override;

    // False, silently, while a command runs; false after the offline notice; else true.
    bool CanExecute() override;
    // Always S_OK: a run that stops before the dialog says nothing (offline aside).
    qbwin::HRESULT Execute() override;
};

// The command's work without the guard: S_OK once the sync dialog has run; the offline notice
// and S_FALSE when Outlook works offline; E_INVALIDARG for a folder of neither tasks nor
// contacts; the logon's answer (kLogonCancelled when the user cancelled it); otherwise the
// failure of the first step that did not answer.
qbwin::HRESULT SyncReceipts(qbwin::IDispatch* application);
