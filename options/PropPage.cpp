/*
 * Fills the options dialog from the stored configuration, follows the user's edits and writes the
 * values back. OnInitDialog loads the controls, edits go through SetDirty to the page site, and
 * SaveSettings checks the account before it stores anything. Two flags order this:
 * m_bControlsFilled lets SaveSettings store, and m_bInitialised, set last, lets SetDirty report.
 */
#include "PropPage.h"

#include "QuillprefsApp.h"
#include "QuillprefsModule.h"
#include "Resource.h"
#include "qbwin/msgbox.h"
#include "qbwin/text.h"
#include "service/Credentials.h"
#include "settings/Config.h"
#include "settings/ServerChoice.h"

using namespace qbwin;

namespace {

constexpr const char* kSandbox = "sandbox";
constexpr const char* kProduction = "production";

// The stored account (user name, a TAB, context identifier) holds at most 128 characters.
constexpr std::size_t kMaxAccountChars = 128;

// For "  ab " the first kept index is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are copied.
// Blank text returns early because it has no such indexes.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Characters, not bytes: what the edits count.
std::size_t CharCount(const std::string& text)
{
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so a two-byte character such
    // as C3 A9 counts once.
    std::size_t count = 0;
    for (const unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

DWORD ReadPreference(CConfig& config, const char* name)
{
    // A preference that GetDword leaves untouched reads as 1, so its box starts ticked.
    DWORD value = 1;
    config.GetDword(name, value);
    return value;
}

}  // namespace

CPropPage::CPropPage() : CCompositeControl(OptionsModule(), IDD_PROPPAGE), m_sizeExtent(Extent())
{
    _Module.Lock();
    MapCommand(IDC_USERNAME, EN_CHANGE, &CPropPage::OnControlChanged);
    MapCommand(IDC_CONTEXTID, EN_CHANGE, &CPropPage::OnControlChanged);
    MapCommand(IDC_SHOWRECEIPT, BN_CLICKED, &CPropPage::OnControlChanged);
    MapCommand(IDC_GOTOSHORTCUTS, BN_CLICKED, &CPropPage::OnControlChanged);
    MapCommand(IDC_MAKERECEIPT, BN_CLICKED, &CPropPage::OnMakeReceiptClicked);
    MapCommand(IDC_SERVER, CBN_SELCHANGE, &CPropPage::OnServerChanged);
    MapCommand(IDC_TEST, BN_CLICKED, &CPropPage::OnTestButton);
    MapNotify(IDC_GATEWAYS, LVN_GETDISPINFO, &CPropPage::OnGatewayGetDispInfo);
    MapNotify(IDC_GATEWAYS, NM_CLICK, &CPropPage::OnGatewayClick);
}

CPropPage::~CPropPage()
{
    // The window goes first: its list items hold raw pointers to the records and it draws with the
    // image list, both released below.
    InPlaceDeactivate();
    m_StateImages.DeleteImageList();
    m_GwList.RemoveAll();
    m_pPageSite.Reset();
    _Module.Unlock();
}

bool CPropPage::OnInitDialog()
{
    // The page may be shown again on a new window: nothing of the last one counts.
    m_bInitialised = false;
    m_bControlsFilled = false;
    m_bGatewaysListed = false;
    m_GwList.RemoveAll();

    // An edit holds no more than the stored account can.
    SendDlgItemMessage(IDC_USERNAME, EM_LIMITTEXT, kMaxAccountChars - 1);
    SendDlgItemMessage(IDC_CONTEXTID, EM_LIMITTEXT, kMaxAccountChars - 1);

    CConfig config;
    CCredentials credentials;
    if (SUCCEEDED(config.GetCredentials(credentials))) {
        SetDlgItemText(IDC_USERNAME, credentials.UserName);
        SetDlgItemText(IDC_CONTEXTID, credentials.ContextIdentifier);
    }

    SendDlgItemMessage(IDC_SERVER, CB_RESETCONTENT);
    SendDlgItemMessage(IDC_SERVER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kSandbox));
    SendDlgItemMessage(IDC_SERVER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kProduction));
    std::vector<std::string> servers;
    // The entries are read back because CB_SETCURSEL takes a position in the box's own order,
    // which a sorted box may change.
    const auto count = SendDlgItemMessage(IDC_SERVER, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i)
        servers.push_back(ServerItem(i));
    SendDlgItemMessage(IDC_SERVER, CB_SETCURSEL,
                       static_cast<WPARAM>(ServerEntryFor(servers, StoredServerLabel(config))));

    CheckDlgButton(IDC_MAKERECEIPT, ReadPreference(config, "MakeReceipt") ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SHOWRECEIPT, ReadPreference(config, "ShowReceipt") ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_GOTOSHORTCUTS, ReadPreference(config, "GotoShortcuts") ? BST_CHECKED : BST_UNCHECKED);

    theApp.LoadVersionStrings();
    if (!theApp.m_strFileVersion.empty())
        SetDlgItemText(IDC_VERSION, theApp.m_strFileVersion);
    // Set before the gateway list is built, so a failure below still lets SaveSettings store the
    // controls filled so far; m_bGatewaysListed guards the gateways on their own.
    m_bControlsFilled = true;

    if (!m_ListCtrl.SubclassDlgItem(IDC_GATEWAYS, this))
        return false;
    m_ListCtrl.SetBkColor(GetSysColor(COLOR_WINDOW));
    if (!CreateStateImages())
        return false;
    m_ListCtrl.SetImageList(&m_StateImages, LVSIL_STATE);
    if (m_ListCtrl.InsertColumn(0, "Installed Gateway", LVCFMT_LEFT, 75) < 0)
        return false;
    RECT client{};
    m_ListCtrl.GetClientRect(&client);
    m_ListCtrl.SetColumnWidth(0, client.right - client.left - 4);
    FillGatewayList();

    // Last, because filling the edits above raises EN_CHANGE, which would otherwise mark an
    // untouched page as changed.
    m_bInitialised = true;
    return true;
}

void CPropPage::OnDestroy()
{
    // What the window showed is gone with it.
    m_bControlsFilled = false;
    m_bInitialised = false;
    CCompositeControl::OnDestroy();
}

bool CPropPage::CreateStateImages()
{
    // Drops the list of an earlier window before loading again. The bitmap is cut into 16-pixel
    // images, with magenta as the transparent colour.
    m_StateImages.DeleteImageList();
    m_StateImages.m_hImageList =
        ImageList_LoadBitmap(OptionsModule(), ResourceName(static_cast<int>(IDB_STATEIMAGES)), 16, 0, RGB(255, 0, 255));
    return static_cast<bool>(m_StateImages.m_hImageList);
}

void CPropPage::SetDirty()
{
    if (!m_bInitialised)
        return;
    // The flag is set before the site is told, since the site may ask get_Dirty during the call.
    m_bDirty = VARIANT_TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange();
}

void CPropPage::OnControlChanged()
{
    SetDirty();
}

void CPropPage::OnMakeReceiptClicked()
{
    const bool making = IsDlgButtonChecked(IDC_MAKERECEIPT) == BST_CHECKED;
    // Showing depends on making: unticking this box clears and disables the show box, while
    // ticking it again enables that box but leaves it clear.
    if (!making)
        CheckDlgButton(IDC_SHOWRECEIPT, BST_UNCHECKED);
    if (CWnd* show = GetDlgItem(IDC_SHOWRECEIPT))
        show->EnableWindow(making);
    SetDirty();
}

void CPropPage::OnServerChanged()
{
    SetDirty();
    const std::string label = SelectedServer();
    CConfig config;
    CCredentials credentials;
    // Looks for the account stored under the chosen label; the sandbox alone falls back to the
    // lookup without a label. If both fail, the typed user name stays and only the context
    // identifier is cleared.
    HRESULT hr = config.GetCredentials(credentials, label);
    if (FAILED(hr) && label == kSandbox)
        hr = config.GetCredentials(credentials);
    if (SUCCEEDED(hr)) {
        SetDlgItemText(IDC_USERNAME, credentials.UserName);
        SetDlgItemText(IDC_CONTEXTID, credentials.ContextIdentifier);
    } else {
        SetDlgItemText(IDC_CONTEXTID, "");
    }
}

std::string CPropPage::SelectedServer() const
{
    const auto selected = SendDlgItemMessage(IDC_SERVER, CB_GETCURSEL);
    return selected == CB_ERR ? std::string() : ServerItem(selected);
}

std::string CPropPage::ServerItem(LRESULT index) const
{
    const auto length = SendDlgItemMessage(IDC_SERVER, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0)
        return {};
    // CB_GETLBTEXTLEN leaves out the terminating null, so the buffer gets one more: "sandbox"
    // needs 7 + 1 = 8 bytes.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    SendDlgItemMessage(IDC_SERVER, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

unsigned CPropPage::CheckAccount(const std::string& userName, const std::string& contextId)
{
    // The reader splits the stored pair at its first TAB.
    if (userName.find('\t') != std::string::npos)
        return IDS_TABINUSERNAME;
    // The 1 is the TAB between the two: 100 + 1 + 27 = 128 still fits, one character more does
    // not. Each edit alone accepts up to 127, so the sum has to be checked here.
    if (CharCount(userName) + 1 + CharCount(contextId) > kMaxAccountChars)
        return IDS_ACCOUNTTOOLONG;
    return 0;
}

void CPropPage::ShowMessage(unsigned stringId)
{
    const std::string text = LoadOptionsString(stringId);
    MessageBox(m_hWnd ? GetTopLevelWindow(m_hWnd) : HWND{}, text.c_str(), "Quillbrook", MB_OK | MB_ICONEXCLAMATION);
}

HRESULT CPropPage::SaveSettings()
{
    // Controls that never showed the stored values would store empty ones over them.
    if (!m_hWnd || !m_bControlsFilled)
        return S_OK;
    CCredentials credentials;
    credentials.UserName = Trim(GetDlgItemText(IDC_USERNAME));
    credentials.ContextIdentifier = Trim(GetDlgItemText(IDC_CONTEXTID));
    // Refusal comes before the first write, so a rejected account leaves the configuration and
    // g_strHost as they were.
    if (const unsigned refused = CheckAccount(credentials.UserName, credentials.ContextIdentifier)) {
        ShowMessage(refused);
        return E_INVALIDARG;
    }
    const std::string label = SelectedServer();

    // Every label but sandbox selects the production host, including the empty one that
    // SelectedServer gives without a selection.
    const std::string host = label == kSandbox ? kSandboxHost : kProductionHost;
    CConfig config;
    g_strHost = host;
    config.SetString("Host", host);
    config.SetCredentials(credentials, label);
    config.SetDword("MakeReceipt", IsDlgButtonChecked(IDC_MAKERECEIPT) == BST_CHECKED ? 1 : 0);
    config.SetDword("ShowReceipt", IsDlgButtonChecked(IDC_SHOWRECEIPT) == BST_CHECKED ? 1 : 0);
    config.SetDword("GotoShortcuts", IsDlgButtonChecked(IDC_GOTOSHORTCUTS) == BST_CHECKED ? 1 : 0);
    SaveGateways();
    return S_OK;
}
