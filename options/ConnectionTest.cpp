// The Test button: one template listing with the typed account against the chosen server's
// host, which is put back afterwards, whatever happens.
#include <new>

#include "PropPage.h"
#include "QuillprefsApp.h"
#include "Resource.h"
#include "service/Credentials.h"
#include "service/Protocol.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// The host the test switched to is put back when it ends, on every path.
class HostRestore {
public:
    HostRestore() { CConfig().LoadHost(saved_); }
    ~HostRestore()
    {
        g_strHost = saved_;
        CConfig().SetString("Host", saved_);
    }
    HostRestore(const HostRestore&) = delete;
    HostRestore& operator=(const HostRestore&) = delete;

private:
    std::string saved_;
};

// While the exchange runs its boxes let messages through: the page stays alive, its Test
// button and the dialog around it take no input, and a second test cannot start.
class TestInProgress {
public:
    TestInProgress(CPropPage& page, bool& busy) : page_(page), busy_(busy), top_(GetTopLevelWindow(page.m_hWnd))
    {
        page_.AddRef();
        busy_ = true;
        if (CWnd* button = page_.GetDlgItem(IDC_TEST))
            button->EnableWindow(false);
        topWasEnabled_ = top_ && IsWindowEnabled(top_);
        if (topWasEnabled_)
            EnableWindow(top_, false);
    }
    ~TestInProgress()
    {
        if (topWasEnabled_ && IsWindow(top_))
            EnableWindow(top_, true);
        if (page_.m_hWnd)
            if (CWnd* button = page_.GetDlgItem(IDC_TEST))
                button->EnableWindow(true);
        busy_ = false;
        page_.Release();
    }
    TestInProgress(const TestInProgress&) = delete;
    TestInProgress& operator=(const TestInProgress&) = delete;

private:
    CPropPage& page_;
    bool& busy_;
    HWND top_;
    bool topWasEnabled_ = false;
};

}  // namespace

void CPropPage::OnTestButton()
{
    OnTestClicked();
}

void CPropPage::SetTestStatus(unsigned stringId)
{
    if (!m_hWnd)
        return;
    SetDlgItemText(IDC_TESTSTATUS, LoadOptionsString(stringId));
    if (CWnd* status = GetDlgItem(IDC_TESTSTATUS))
        status->UpdateWindow();
}

HRESULT CPropPage::OnTestClicked()
{
    if (m_bTesting || !m_hWnd)
        return S_FALSE;
    const TestInProgress running(*this, m_bTesting);
    const HostRestore restore;
    SetTestStatus(IDS_TESTRUNNING);

    // As typed: unlike Apply, nothing is trimmed.
    CCredentials credentials;
    credentials.UserName = GetDlgItemText(IDC_USERNAME);
    credentials.ContextIdentifier = GetDlgItemText(IDC_CONTEXTID);
    const std::string host = SelectedServer() == "sandbox" ? kSandboxHost : kProductionHost;
    g_strHost = host;
    CConfig().SetString("Host", host);

    HRESULT hr = S_OK;
    try {
        // Deleting the last logon object closes the session it opened.
        g_pProtocol.reset();
        g_pProtocol = std::make_unique<CProtocol>();
        hr = OpenConfiguredService();
        if (hr != S_OK) {
            SetTestStatus(IDS_TESTFAILED);
            return hr;
        }
        hr = g_pProtocol->Logon(credentials);
    } catch (const std::bad_alloc&) {
        SetTestStatus(IDS_TESTFAILED);
        return E_OUTOFMEMORY;
    } catch (...) {
        SetTestStatus(IDS_TESTFAILED);
        return E_UNEXPECTED;
    }
    SetTestStatus(hr == S_OK ? IDS_TESTVALID : IDS_TESTINVALID);
    return hr;
}
