#include "SendBtn.h"

#include <ctime>
#include <memory>

#include "AddinModule.h"
#include "CommandGuard.h"
#include "DlgBadAttach.h"
#include "DlgError.h"
#include "DlgProgress.h"
#include "MarkItem.h"
#include "MemberValues.h"
#include "OleWindow.h"
#include "ProtocolUI.h"
#include "Receipt.h"
#include "SendCollector.h"
#include "SendNotice.h"
#include "SyncSource.h"
#include "service/Template.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// The progress dialog of a run, owned by the mail's window.
class CSendProgress : public CDlgProgress {
public:
    CSendProgress(CWnd* owner, CWebSvrOp& op)
    {
        m_pParentWnd = owner;
        m_pOp = &op;
    }
};

// Wraps the mail's window for the length of a run, and lets go of it (never destroying it).
class CBorrowedWindow {
public:
    CBorrowedWindow(CWnd& wnd, HWND window) : m_Wnd(wnd)
    {
        if (window)
            m_Wnd.Attach(window);
    }
    ~CBorrowedWindow() { m_Wnd.Detach(); }
    CBorrowedWindow(const CBorrowedWindow&) = delete;
    CBorrowedWindow& operator=(const CBorrowedWindow&) = delete;

private:
    CWnd& m_Wnd;
};

}  // namespace

DWORD SendSetting(CConfig& config, std::string_view name, DWORD fallback)
{
    DWORD value = fallback;
    return SUCCEEDED(config.GetDword(name, value)) ? value : fallback;
}

bool IsOffline(IDispatch* application, CWnd* owner)
{
    if (!IsOutlookOffline(application))
        return false;
    ShowError(LoadAddinString(IDS_OFFLINE).c_str(), owner);
    return true;
}

void ShowOutlookBar(IDispatch* application)
{
    Variant explorer;
    if (FAILED(CDispatcher::CallMethod(application, u"ActiveExplorer", 0, nullptr, explorer.Put())))
        return;
    Variant panes;
    if (FAILED(CDispatcher::GetProperty(CDispatcher::ObjectIn(explorer.Get()), u"Panes", panes.Put())))
        return;
    Variant name = Variant::String("OutlookBar");
    Variant pane;
    if (FAILED(CDispatcher::CallMethod(CDispatcher::ObjectIn(panes.Get()), u"Item", 1, &name.Get(), pane.Put())))
        return;
    PutMember(CDispatcher::ObjectIn(pane.Get()), u"Visible", Variant::Bool(true));
}

CSendBtn::CSendBtn(unsigned faceId, unsigned maskId, unsigned captionId) : CCmdBtn(faceId, maskId, captionId) {}

bool CSendBtn::CanExecute()
{
    // A click while a command runs must not reach PrepareItem, which would let go of the item
    // the running command works on.
    if (CCommandGuard::CommandRunning())
        return false;
    return !IsOffline(m_pApplication);
}

HRESULT CSendBtn::Execute()
{
    const CCommandGuard guard;
    if (!guard.Held())
        return S_OK;
    // Our own references: nothing a nested click does to the button's can take them away.
    const Variant mail = Item();
    const Variant recipients = Recipients();
    if (!CDispatcher::ObjectIn(mail.Get()))
        return S_OK;
    const CBorrowedWindow owner(m_Owner, MailWindow());

    std::string url;
    if (FAILED(CConfig().GetServiceUrl(url)))
        return S_OK;
    OpSendDoc op(url);
    CCredentials credentials;
    Send(CDispatcher::ObjectIn(mail.Get()), CDispatcher::ObjectIn(recipients.Get()), op, credentials);
    // The template the wizard chose is the command's to delete.
    std::unique_ptr<CTemplate> chosen(op.m_Submit.Template);
    op.m_Submit.Template = nullptr;
    op.FreeBodyParts();
    op.FreeRecips();
    return S_OK;
}

HWND CSendBtn::MailWindow() const
{
    Variant inspector;
    if (FAILED(CDispatcher::CallMethod(m_pApplication, u"ActiveInspector", 0, nullptr, inspector.Put())))
        return {};
    return WindowOf(CDispatcher::ObjectIn(inspector.Get()));
}

void CSendBtn::Notice(unsigned stringId) { ShowError(LoadAddinString(stringId).c_str(), Owner()); }

HRESULT CSendBtn::Send(IDispatch* mail, IDispatch* recipients, OpSendDoc& op, CCredentials& credentials)
{
    if (const HRESULT hr = CheckMail(mail, recipients, op); hr != S_OK)
        return hr;
    if (FAILED(GetMemberText(mail, u"Subject", op.m_strSubject)) || op.m_strSubject.empty())
        op.m_strSubject = LoadAddinString(IDS_SUBJECT_UNSPECIFIED);

    if (const HRESULT hr = LogOnForCommand(m_pApplication, credentials); hr != S_OK)
        return hr;
    CSubmitInfo submit;
    submit.UserName = credentials.UserName;
    submit.ContextIdentifier = credentials.ContextIdentifier;
    op.m_Submit = submit;
    if (const HRESULT hr = RunWizard(op, credentials); hr != S_OK)
        return hr;

    // A dialog that cannot open sends nothing and leaves its ok flag clear: the mail stays.
    CSendProgress progress(Owner(), op);
    progress.DoModal();
    if (progress.m_bOk && op.m_hrStatus == S_OK) {
        Finish(mail, op);
        return S_OK;
    }
    if (!progress.m_bCancelled)
        ShowError(op.m_strError.c_str(), Owner());
    return progress.m_bCancelled ? kSendCancelled : E_FAIL;
}

HRESULT CSendBtn::CheckMail(IDispatch* mail, IDispatch* recipients, OpSendDoc& op)
{
    CSendCollector collector(m_pApplication);
    unsigned notice = 0;
    if (const HRESULT hr = collector.CollectRecipients(recipients, op, notice); FAILED(hr))
        return hr;
    if (notice) {
        Notice(notice);
        return E_ABORT;
    }
    std::string refused;
    collector.CollectAttachments(mail, op, refused);  // what was collected is used
    CConfig config;
    if (refused.empty() || !SendSetting(config, "ShowAttachWarning", 1))
        return S_OK;
    CDlgBadAttach question(Owner());
    question.m_strNames = refused;
    const INT_PTR answer = question.DoModal();
    if (question.m_bDontShowAgain)
        config.SetDword("ShowAttachWarning", 0);
    return answer == IDOK ? S_OK : kSendCancelled;
}

void CSendBtn::Finish(IDispatch* mail, OpSendDoc& op)
{
    CConfig config;
    std::string results;
    if (std::string gateways; SUCCEEDED(config.GetString("Gateways", gateways)) && !gateways.empty())
        results = TellGateways(gateways, op);

    // The receipt and the Outlook bar are best effort: the mail goes whatever they do.
    if (SendSetting(config, "MakeReceipt", 1)) {
        CReceipt receipt(m_pApplication);
        receipt.AddItem(mail, op.m_strDocumentId, op.m_strAuthToken);
        if (!results.empty())
            receipt.m_strExtraText = results;
        if (op.m_Submit.DueDays > 0)
            receipt.SetDueDays(op.m_Submit.DueDays, std::time(nullptr));
        receipt.CreateOutlookItem(op.m_Submit.ShowReceipt);
    }
    if (op.m_Submit.ShowReceipt && SendSetting(config, "GotoShortcuts", 1))
        ShowOutlookBar(m_pApplication);

    MarkItem(mail);
    Variant save = Variant::I4(0);
    CDispatcher::CallMethod(mail, u"Close", 1, &save.Get());
    CDispatcher::CallMethod(mail, u"Delete", 0, nullptr);
}
