// The framework's control wrappers over the platform's control messages.
#include <algorithm>

#include "qbwin/framework_controls.h"

namespace qbwin {

namespace {

LPARAM Text(const std::string& text)
{
    return reinterpret_cast<LPARAM>(text.c_str());
}

WPARAM Index(int index)
{
    return static_cast<WPARAM>(static_cast<std::intptr_t>(index));
}

// A row's text by its length and text messages.
std::string RowText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index)
{
    const LRESULT length = control.SendMessage(lengthMessage, Index(index));
    if (length < 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    control.SendMessage(textMessage, Index(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

bool CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, WC_STATIC, text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap)
{
    return HBITMAP{static_cast<std::uint32_t>(SendMessage(STM_SETIMAGE, 0, static_cast<LPARAM>(bitmap.value)))};
}

HBITMAP CStatic::GetBitmap() const
{
    return HBITMAP{static_cast<std::uint32_t>(SendMessage(STM_GETIMAGE))};
}

bool CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, WC_BUTTON, text, style, rect, parent, id);
}

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetButtonStyle(UINT style, bool redraw) { SendMessage(BM_SETSTYLE, style, redraw ? 1 : 0); }

bool CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, WC_EDIT, "", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, bool noScroll)
{
    SendMessage(EM_SETSEL, Index(start), end);
    if (!noScroll)
        SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const
{
    DWORD from = 0, to = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    start = static_cast<int>(from);
    end = static_cast<int>(to);
}

void CEdit::ReplaceSel(const std::string& text) { SendMessage(EM_REPLACESEL, 1, Text(text)); }
void CEdit::LimitText(int limit) { SendMessage(EM_LIMITTEXT, Index(limit)); }
bool CEdit::SetReadOnly(bool readOnly) { return SendMessage(EM_SETREADONLY, readOnly ? 1 : 0) != 0; }

int CListBox::AddString(const std::string& text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, Text(text))); }
int CListBox::InsertString(int index, const std::string& text) { return static_cast<int>(SendMessage(LB_INSERTSTRING, Index(index), Text(text))); }
int CListBox::DeleteString(int index) { return static_cast<int>(SendMessage(LB_DELETESTRING, Index(index))); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, Index(index))); }
std::string CListBox::GetText(int index) const { return RowText(*this, LB_GETTEXTLEN, LB_GETTEXT, index); }
int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, Index(index))); }
LPARAM CListBox::GetItemData(int index) const { return SendMessage(LB_GETITEMDATA, Index(index)); }
int CListBox::SetItemData(int index, LPARAM data) { return static_cast<int>(SendMessage(LB_SETITEMDATA, Index(index), data)); }
int CListBox::FindString(int start, const std::string& text) const { return static_cast<int>(SendMessage(LB_FINDSTRING, Index(start), Text(text))); }
int CListBox::FindStringExact(int start, const std::string& text) const { return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, Index(start), Text(text))); }
int CListBox::SelectString(int start, const std::string& text) { return static_cast<int>(SendMessage(LB_SELECTSTRING, Index(start), Text(text))); }

bool CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, WC_COMBOBOX, "", style, rect, parent, id);
}

int CComboBox::AddString(const std::string& text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, Text(text))); }
int CComboBox::InsertString(int index, const std::string& text) { return static_cast<int>(SendMessage(CB_INSERTSTRING, Index(index), Text(text))); }
int CComboBox::DeleteString(int index) { return static_cast<int>(SendMessage(CB_DELETESTRING, Index(index))); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, Index(index))); }
std::string CComboBox::GetLBText(int index) const { return RowText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, index); }
int CComboBox::GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, Index(index))); }
LPARAM CComboBox::GetItemData(int index) const { return SendMessage(CB_GETITEMDATA, Index(index)); }
int CComboBox::SetItemData(int index, LPARAM data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, Index(index), data)); }
int CComboBox::FindString(int start, const std::string& text) const { return static_cast<int>(SendMessage(CB_FINDSTRING, Index(start), Text(text))); }
int CComboBox::FindStringExact(int start, const std::string& text) const { return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, Index(start), Text(text))); }
int CComboBox::SelectString(int start, const std::string& text) { return static_cast<int>(SendMessage(CB_SELECTSTRING, Index(start), Text(text))); }
void CComboBox::ShowDropDown(bool show) { SendMessage(CB_SHOWDROPDOWN, show ? 1 : 0); }
bool CComboBox::GetDroppedState() const { return SendMessage(CB_GETDROPPEDSTATE) != 0; }
int CComboBox::SetItemHeight(int index, int height) { return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, Index(index), height)); }
void CComboBox::SetHorizontalExtent(int extent) { SendMessage(CB_SETHORIZONTALEXTENT, Index(extent)); }
bool CComboBox::LimitText(int limit) { return SendMessage(CB_LIMITTEXT, Index(limit)) != 0; }

bool CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, PROGRESS_CLASS, "", style, rect, parent, id);
}

void CProgressCtrl::SetRange(short low, short high)
{
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<unsigned short>(low), static_cast<unsigned short>(high)));
}

void CProgressCtrl::SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, Index(low), high); }

void CProgressCtrl::GetRange(int& low, int& high) const
{
    PBRANGE range;
    SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
}

int CProgressCtrl::SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, Index(position))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, Index(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, Index(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

bool CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(0, STATUSCLASSNAME, "", style | WS_CHILD, RECT{}, parent, static_cast<int>(id));
}

bool CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (count < 0 || (count > 0 && !ids)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    panes_.assign(static_cast<std::size_t>(count), Pane{});
    for (int i = 0; i < count; ++i) {
        panes_[static_cast<std::size_t>(i)].id = ids[i];
        LoadString(GetResourceModule(), ids[i], panes_[static_cast<std::size_t>(i)].text);
    }
    UpdateAllPanes();
    return true;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    const auto found = std::find_if(panes_.begin(), panes_.end(), [id](const Pane& p) { return p.id == id; });
    return found != panes_.end() ? static_cast<int>(found - panes_.begin()) : -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return Has(index) ? panes_[static_cast<std::size_t>(index)].id : 0;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (!Has(index))
        return;
    Pane& pane = panes_[static_cast<std::size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = std::max(width, 0);
    UpdateAllPanes();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    const Pane pane = Has(index) ? panes_[static_cast<std::size_t>(index)] : Pane{};
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

bool CStatusBar::SetPaneText(int index, const std::string& text, bool update)
{
    if (!Has(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    panes_[static_cast<std::size_t>(index)].text = text;
    SendMessage(SB_SETTEXT, Index(index), Text(text));
    if (update)
        UpdateWindow();
    return true;
}

std::string CStatusBar::GetPaneText(int index) const
{
    return Has(index) ? panes_[static_cast<std::size_t>(index)].text : std::string();
}

void CStatusBar::GetItemRect(int index, RECT* rect) const
{
    if (rect && !SendMessage(SB_GETRECT, Index(index), reinterpret_cast<LPARAM>(rect)))
        *rect = RECT{};
}

void CStatusBar::OnSize(UINT, int, int)
{
    Default();
    UpdateAllPanes();
}

void CStatusBar::UpdateAllPanes()
{
    if (!m_hWnd || panes_.empty())
        return;
    RECT client;
    GetClientRect(&client);
    int fixed = 0;
    int stretching = 0;
    for (const Pane& pane : panes_) {
        if (pane.style & SBPS_STRETCH)
            ++stretching;
        else
            fixed += pane.width + kPaneBorder;
    }
    // The stretching panes share what the others leave, at least their own borders.
    const int spare = std::max(0, static_cast<int>(client.right) - fixed - stretching * kPaneBorder);
    std::vector<int> edges;
    int right = 0;
    int shared = 0;
    for (const Pane& pane : panes_) {
        int width = pane.width;
        if (pane.style & SBPS_STRETCH) {
            width = spare / stretching + (++shared == stretching ? spare % stretching : 0);
        }
        right += width + kPaneBorder;
        edges.push_back(right);
    }
    SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (std::size_t i = 0; i < panes_.size(); ++i)
        SendMessage(SB_SETTEXT, i, Text(panes_[i].text));
}

void RepositionBars(CWnd& window, UINT first, UINT last)
{
    RECT client;
    window.GetClientRect(&client);
    for (HWND child : GetChildWindows(window.m_hWnd)) {
        const auto id = static_cast<UINT>(GetDlgCtrlID(child));
        if (id >= first && id <= last)
            SendMessage(child, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom)));
    }
}

bool CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, DATETIMEPICK_CLASS, "", style, rect, parent, static_cast<int>(id));
}

bool CDateTimeCtrl::SetTime(const SYSTEMTIME* time)
{
    return SendMessage(DTM_SETSYSTEMTIME, static_cast<WPARAM>(time ? GDT_VALID : GDT_NONE),
                       reinterpret_cast<LPARAM>(time)) != 0;
}

bool CDateTimeCtrl::SetTime(std::time_t time)
{
    const SYSTEMTIME local = LocalSystemTime(time);
    return SetTime(&local);
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* time) const
{
    return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
}

DWORD CDateTimeCtrl::GetTime(std::time_t& time) const
{
    SYSTEMTIME value;
    const DWORD result = GetTime(&value);
    if (result != static_cast<DWORD>(GDT_VALID))
        return result;
    const std::optional<std::time_t> local = LocalSystemTimeToTime(value);
    if (!local)
        return static_cast<DWORD>(GDT_ERROR);
    time = *local;
    return result;
}

}  // namespace qbwin
