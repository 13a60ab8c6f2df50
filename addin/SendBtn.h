// CSendBtn: the send command, run from an open mail ("Quillbrook-It" on the inspector's bar or
// the ribbon). It turns the mail into one signing request: the recipients checked, the
// document collected, the user logged on, the wizard run, the document submitted under the
// progress dialog, the gateway plug-ins told, a receipt task made, and the mail marked,
// closed and deleted. Any step that stops the run leaves the mail as it was (saved).
//
// One command runs at a time in the process (CCommandGuard): a click while any command runs
// does nothing. The dialogs of a run are owned by the mail's window.
#pragma once

#include "CmdBtn.h"
#include "qbwin/framework.h"
#include "service/Credentials.h"
#include "service/SubmitOps.h"
#include "settings/Config.h"

inline constexpr unsigned IDS_SUBJECT_UNSPECIFIED = 20011;
inline constexpr unsigned IDS_OFFLINE = 20017;
inline constexpr qbwin::HRESULT kSendCancelled = 1223;  // ERROR_CANCELLED

class CSendBtn : public CCmdBtn {
public:
    // The inspector bar's button passes its face, mask and caption ids; the ribbon 0, 0, 0.
    CSendBtn(unsigned faceId = 0, unsigned maskId = 0, unsigned captionId = 0);

    // False, silently, while a command runs; false after the offline notice; else true.
    bool CanExecute() override;
    // The send flow on the held mail and recipients (PrepareItem ran first). Always S_OK: a
    // run that stops has shown what it had to.
    qbwin::HRESULT Execute() override;

    // 0 after Finish, with the wizard's choices in the operation's record (its template now the
    // caller's); kSendCancelled after Cancel; the failure of a step before the wizard opened.
    virtual qbwin::HRESULT RunWizard(OpSendDoc& op, const CCredentials& credentials);

protected:
    // The owner of the run's dialogs: the mail's window, or none.
    qbwin::CWnd* Owner() { return m_Owner.m_hWnd ? &m_Owner : nullptr; }

private:
    qbwin::HRESULT Send(qbwin::IDispatch* mail, qbwin::IDispatch* recipients, OpSendDoc& op,
                        CCredentials& credentials);
    // The recipients and attachment checks; S_OK to go on, else the run stops (shown already).
    qbwin::HRESULT CheckMail(qbwin::IDispatch* mail, qbwin::IDispatch* recipients, OpSendDoc& op);
    // After the service accepted the document.
    void Finish(qbwin::IDispatch* mail, OpSendDoc& op);
    void Notice(unsigned stringId);
    // The active inspector's window: the mail's, since PrepareItem took its item.
    qbwin::HWND MailWindow() const;

    qbwin::CWnd m_Owner;  // wraps the mail's window during a run, never destroys it
};

// A DWORD setting of the send command, or the fallback when it is absent.
qbwin::DWORD SendSetting(CConfig& config, std::string_view name, qbwin::DWORD fallback);

// The namespace says Outlook works offline: the offline notice is shown and the answer is
// true. False when it works online or that cannot be asked.
bool IsOffline(qbwin::IDispatch* application, qbwin::CWnd* owner = nullptr);

// Shows the Outlook bar pane of the active explorer; any failure ends it silently.
void ShowOutlookBar(qbwin::IDispatch* application);
