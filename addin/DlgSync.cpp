/*
 * Takes the listed rows one at a time through a status exchange and, for tasks that need it, a
 * download, showing each row's outcome. NextItem picks the row and starts its operation; the
 * pump's messages and timer ticks carry it on until OnOpComplete or ShowStepError hands the result
 * to FinishRow, which schedules the next row by timer. m_pCurrentItem and m_nCurrentIndex hold the
 * row in work between these callbacks. List items carry plain CSyncItem pointers, so a row must
 * outlive its list item. Once m_bRunOver is set, NextItem does nothing.
 */
#include "DlgSync.h"

#include <algorithm>
#include <cstring>

#include "AddinModule.h"
#include "DlgError.h"
#include "DlgProgress.h"
#include "service/StatusOps.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr int kColumns = 3;
constexpr int kFirstColumnWidth = 75;
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// The row text with the first "%s" of a string of the table filled in; the value is never
// read as a format.
std::string FillIn(const std::string& text, const std::string& value)
{
    // Text without "%s" comes back unchanged and the value is dropped. "%s failed" with "A%s"
    // gives "A%s failed", as the value is not searched again.
    const std::size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

std::string RowName(const CSyncItem& row) { return row.m_nKind == kSyncContacts ? row.m_strName : row.m_strSubject; }

// The result refers to the row's own string, so it is valid only while the row lives and is
// unchanged.
const std::string& CellText(const CSyncItem& row, int column)
{
    const bool contact = row.m_nKind == kSyncContacts;
    switch (column) {
    case 0: return row.m_strAction;
    case 1: return contact ? row.m_strName : row.m_strSubject;
    default: return contact ? row.m_strEmail : row.m_strDueDate;
    }
}

std::string StepCaption(const CWebSvrOp& op, int step)
{
    const char* caption = op.m_Captions[static_cast<std::size_t>(step)];
    // The download's receiving step tells how much has come.
    if (step == 4 && dynamic_cast<const OpReqPDF*>(&op))
        return FormatStepCaption(caption, op.m_nBytesReceived, 0);
    return caption ? caption : "";
}

}  // namespace

// For a 400 by 300 window whose marker lies 180 below its top, the first call stores 400 by 300 as
// state 0 and 400 by 180 as state 1. Later calls add one state each; 0 means that there was no
// room.
int CExpander::AddState(CWnd& window, CWnd& marker)
{
    // The first call takes two states.
    if (m_nStates + (m_nStates == 0 ? 2 : 1) > kMaxStates)
        return 0;
    RECT whole, mark;
    window.GetWindowRect(&whole);
    marker.GetWindowRect(&mark);
    if (m_nStates == 0) {
        m_pWindow = &window;
        m_Sizes[m_nStates++] = {whole.Width(), whole.Height()};
    }
    m_Sizes[m_nStates++] = {whole.Width(), mark.top - whole.top};
    return 1;
}

bool CExpander::StateSize(int state, SIZE& size) const
{
    if (state < 0 || state >= m_nStates)
        return false;
    size = m_Sizes[state];
    return true;
}

void CExpander::SizeTo(int state)
{
    SIZE size;
    // A state that was never added leaves the window as it is. The zero position is ignored
    // because of SWP_NOMOVE.
    if (m_pWindow && StateSize(state, size))
        m_pWindow->SetWindowPos(HWND_TOP, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

CDlgSync::CDlgSync() : CDialog(IDD_SYNC)
{
    MapMessage(kPumpStepMessage, &CDlgSync::OnPumpStep);
    MapNotify(IDC_SYNC_LIST, LVN_GETDISPINFO, &CDlgSync::OnGetDispInfo);
    MapCommand(IDC_SYNC_DETAILS, BN_CLICKED, &CDlgSync::OnBnClickedDetails);
    MapCommand(IDCANCEL, BN_CLICKED, &CDlgSync::OnBnClickedCancel);
}

CDlgSync::~CDlgSync()
{
    // The operation goes first, before the rows it was made from are freed.
    DropOp();
    m_vtSelection.Reset();
    FreeItems();
}

void CDlgSync::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYNC_LIST, m_List);
    DDX_Control(dx, IDCANCEL, m_Cancel);
    DDX_Control(dx, IDC_SYNC_PROGRESS, m_RunProgress);
    DDX_Text(dx, IDC_SYNC_STATUS, m_strStatus);
    DDX_Control(dx, IDC_SYNC_MARKER, m_Marker);
    DDX_Control(dx, IDC_SYNC_DETAILS, m_Details);
}

bool CDlgSync::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The sizes must be measured before ShowDetails below resizes the window, or the full height
    // would be lost.
    if (StateCount() < kMaxStates)
        AddState(*this, m_Marker);
    DWORD stored = kDetailsCollapsed;
    // A setting that cannot be read, or that holds anything but the expanded value, counts as
    // collapsed, so m_nChosenDetails is one of the two states.
    if (FAILED(CConfig().GetDword(kSyncSizeSetting, stored)) || stored != kDetailsExpanded)
        stored = kDetailsCollapsed;
    m_nChosenDetails = static_cast<int>(stored);
    ShowDetails(m_nChosenDetails);
    SetForegroundWindow();
    RECT client;
    GetClientRect(&client);
    // Taken after ShowDetails, so the minimum comes from the state the dialog opened in.
    m_MinSize = {client.Width(), client.Height()};

    if (m_StatusImages.Create(IDB_SYNC_STATUS, 16, 0, kTransparent))
        m_List.SetImageList(&m_StatusImages, LVSIL_SMALL);
    if (!InsertColumns())
        return false;
    SizeColumns();
    // The columns must exist by now, because AddItem sets texts for columns 1 and 2.
    if (CDispatcher::ObjectIn(m_vtSelection.Get()))
        LoadSelection();
    // Without a service session the rows are listed but no run starts.
    if (m_pWebSvrAPI) {
        QueueTaskItems();
        NextItem();
    }
    return true;
}

bool CDlgSync::InsertColumns()
{
    const bool contacts = m_nKind == kSyncContacts;
    const char* const headings[kColumns] = {"Action", contacts ? "Name" : "Subject", contacts ? "Email" : "Due Date"};
    for (int i = 0; i < kColumns; ++i)
        if (m_List.InsertColumn(i, headings[i], LVCFMT_LEFT, kFirstColumnWidth) < 0)
            return false;
    return true;
}

void CDlgSync::SizeColumns()
{
    // A size message can arrive before DoDataExchange has attached the list, when there is no
    // window to measure.
    if (!IsWindow(m_List))
        return;
    RECT list;
    m_List.GetWindowRect(&list);
    // Four pixels are left over: a list 304 wide gives three columns of 100.
    const int width = (list.Width() - 4) / kColumns;
    for (int i = 0; i < kColumns; ++i)
        m_List.SetColumnWidth(i, width);
}

void CDlgSync::LoadSelection()
{
    // The count goes in as the selection's size and is replaced by what LoadItems answers.
    m_nSelectionCount = LoadItems(CDispatcher::ObjectIn(m_vtSelection.Get()), m_nSelectionCount, m_Rows);
}

// Each row is inserted at index 0, so unless the list sorts, the row added last stands first. A
// failed insert gives a negative index and skips the column texts.
int CDlgSync::AddItem(CSyncItem* row)
{
    // Every text and the image are asked for when shown: the row holds them, the list does not.
    const int index = m_List.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, 0, LPSTR_TEXTCALLBACK, 0, 0,
                                        I_IMAGECALLBACK, reinterpret_cast<LPARAM>(row));
    for (int column = 1; index >= 0 && column < kColumns; ++column)
        m_List.SetItemText(index, column, LPSTR_TEXTCALLBACK);
    return index;
}

// NextItem starts an exchange only for rows marked queued, so this must run before the first
// NextItem. Contact rows keep the status they were loaded with.
void CDlgSync::QueueTaskItems()
{
    if (m_nKind != kSyncTasks)
        return;
    const std::string queued = LoadAddinString(IDS_SYNC_UPDATE_OUTLOOK);
    for (auto& row : m_Rows) {
        row->m_nStatus = kSyncQueued;
        row->m_strAction = queued;
    }
}

void CDlgSync::BeginRun()
{
    m_bRunStarted = true;
    // The total is fixed here from the list; it bounds the indexes NextItem will ask for.
    m_nTotal = m_List.GetItemCount();
    m_nCurrent = 0;
    if (m_nKind != kSyncTasks)
        return;
    ShowStatus(LoadAddinString(IDS_SYNC_IN_PROGRESS));
    // 32 bits: a run may hold more rows than a 16-bit range counts.
    m_RunProgress.SetRange32(0, m_nTotal);
    m_bProgressStarted = 1;
}

void CDlgSync::NextItem()
{
    if (m_bRunOver)
        return;
    if (!m_bRunStarted)
        BeginRun();
    // m_nCurrent is the number of rows already taken, so three rows show 0, 1, 2 and then 3 on the
    // call that ends the run.
    if (m_bProgressStarted)
        m_RunProgress.SetPos(m_nCurrent);
    if (m_nCurrent >= m_nTotal) {
        EndRun();
        return;
    }
    // The index is taken before the increment: the first row has index 0 and leaves m_nCurrent at
    // 1.
    m_nCurrentIndex = m_nCurrent++;
    m_pCurrentItem = reinterpret_cast<CSyncItem*>(m_List.GetItemData(m_nCurrentIndex));
    if (!m_bProgressStarted)
        m_RunProgress.SetPos(0);
    m_List.EnsureVisible(m_nCurrentIndex, false);
    CSyncItem& row = *m_pCurrentItem;
    if (row.m_nStatus != kSyncQueued) {
        // Nothing to exchange for it (a contact row).
        ApplyResult(row, 1);
        ShowRowOutcome(row);
        ScheduleNextRow();
        return;
    }
    if (SUCCEEDED(MakeStatusOp(row)) && StartOp())
        return;
    // A row whose operation could not be made or started fails alone; the run goes on with the
    // next one.
    row.m_nStatus = kSyncFailed;
    ShowRowOutcome(row);
    ScheduleNextRow();
}

bool CDlgSync::StartOp()
{
    // Any answer but S_OK, other success codes included, counts as not started, and the operation
    // is dropped.
    if (StartRun(*this) == S_OK)
        return true;
    DropOp();
    return false;
}

// Going through a timer lets the message loop run between rows and keeps the call stack from
// growing with their number.
void CDlgSync::ScheduleNextRow() { SetTimerOnce(*this, kSyncNextRowTimer, kSyncStepDelayMs); }

// This runs after a row's status exchange and again after its download, since both end in the same
// hooks. For a task that has not failed, S_OK with a started download keeps the row in work,
// S_FALSE moves on with its outcome unchanged, and anything else fails it.
void CDlgSync::FinishRow(CSyncItem& row, int opResult)
{
    ApplyResult(row, opResult);
    ShowRowOutcome(row);
    if (m_nKind == kSyncTasks && row.m_nStatus != kSyncFailed) {
        const HRESULT hr = StartSignedCopy(row);
        if (hr == S_OK && StartOp())
            return;
        // A download that could not be made or started fails the row.
        if (hr != S_FALSE) {
            row.m_nStatus = kSyncFailed;
            ShowRowOutcome(row);
        }
    }
    ScheduleNextRow();
}

LRESULT CDlgSync::OnPumpStep(WPARAM wParam, LPARAM lParam)
{
    OnStepMessage(*this, wParam, lParam, 0);
    // The pump drops a step that is not its current run's; for a step it took, the caption,
    // and the tick that runs the next step comes sooner than the pump's own.
    const CWebSvrOp* op = CurrentOp();
    // StepCaption uses m_nStep as an array index without checking it, so a step outside 0 to 4
    // must stop here.
    if (!op || !IsRunning() || m_nStep < 0 || m_nStep > 4)
        return 0;
    ShowStatus(StepCaption(*op, m_nStep));
    SetTimerOnce(*this, kPumpTimerId, kSyncStepDelayMs);
    return 0;
}

void CDlgSync::OnTimer(UINT_PTR id)
{
    if (id == kSyncNextRowTimer)
        NextItem();
    else if (id == kPumpTimerId)
        CPumpOp::OnTimer(*this);
    CDialog::OnTimer(id);
}

BOOL CDlgSync::OnOpComplete()
{
    // FinishRow may start the row's next operation, so the finished one is not dropped here when
    // there is a row.
    if (m_pCurrentItem)
        FinishRow(*m_pCurrentItem, 1);
    else
        DropOp();
    return 1;
}

void CDlgSync::ShowStepError(CWnd&, const std::string&)
{
    const CWebSvrOp* op = CurrentOp();
    if (!op || !m_pCurrentItem) {
        DropOp();
        return;
    }
    // Without the service no later row can fare better: the run stops at this one.
    if (op->m_hrStatus == kStatusConnectionFailed) {
        const std::string why = op->m_strError.empty() ? LoadAddinString(IDS_UNKNOWN_FAILURE) : op->m_strError;
        ApplyResult(*m_pCurrentItem, 0);
        // Redrawn directly, without ShowRowOutcome, because the status line is to show the reason
        // for the stop and not the row's name.
        m_List.RedrawItems(m_nCurrentIndex, m_nCurrentIndex);
        StopRun(why);
        return;
    }
    FinishRow(*m_pCurrentItem, 0);
}

bool CDlgSync::AnyRowFailed() const
{
    return std::any_of(m_Rows.begin(), m_Rows.end(), [](const auto& row) { return row->m_nStatus == kSyncFailed; });
}

void CDlgSync::EndRun()
{
    // Set first, so that a row timer still to come finds NextItem closed.
    m_bRunOver = true;
    m_Cancel.SetWindowText(LoadAddinString(IDS_SYNC_CLOSE));
    ShowStatus(LoadAddinString(IDS_SYNC_COMPLETE));
    // The user's own choice is stored, so the list forced open for a failed row below is not
    // remembered.
    CConfig().SetDword(kSyncSizeSetting, static_cast<DWORD>(m_nChosenDetails));
    // With no rows the range would be 0 to 0, so a full bar is shown on a range of 100 instead.
    // The return also keeps the dialog open.
    if (m_nTotal == 0) {
        m_RunProgress.SetRange32(0, 100);
        m_RunProgress.SetPos(100);
        return;
    }
    // A failed row must be seen: the dialog stays, with the list shown.
    if (AnyRowFailed()) {
        ShowDetails(kDetailsExpanded);
        return;
    }
    // With the details hidden and no failure there is nothing left to read, so the dialog closes
    // itself; an expanded one waits for the user.
    if (m_nDetails == kDetailsCollapsed)
        EndDialog(IDOK);
}

// Nothing is scheduled from here, so rows not yet reached keep their present status. The expanded
// view is shown without changing m_nChosenDetails.
void CDlgSync::StopRun(const std::string& why)
{
    m_bRunOver = true;
    m_Cancel.SetWindowText(LoadAddinString(IDS_SYNC_CLOSE));
    ShowStatus(why);
    ShowDetails(kDetailsExpanded);
}

void CDlgSync::ShowRowOutcome(const CSyncItem& row)
{
    // Every status other than failed is reported as updated.
    const unsigned id = row.m_nStatus == kSyncFailed ? IDS_SYNC_ROW_FAILED : IDS_SYNC_ROW_UPDATED;
    ShowStatus(FillIn(LoadAddinString(id), RowName(row)));
    m_List.RedrawItems(m_nCurrentIndex, m_nCurrentIndex);
}

void CDlgSync::ShowStatus(const std::string& text)
{
    m_strStatus = text;
    UpdateData(false);
}

void CDlgSync::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
    // This is the row pointer that AddItem stored with the item.
    const auto* row = reinterpret_cast<const CSyncItem*>(info->item.lParam);
    if (!row)
        return;
    // The status value serves directly as the index into the status images, so their order must
    // follow the status values.
    if (info->item.mask & LVIF_IMAGE)
        info->item.iImage = row->m_nStatus;
    if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
        const std::string& text = CellText(*row, info->item.iSubItem);
        // cchTextMax counts the terminating null: with 10, a text of 12 characters is cut to 9 and
        // the null takes the last place.
        const std::size_t size = std::min(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
        std::memcpy(info->item.pszText, text.data(), size);
        info->item.pszText[size] = '\0';
    }
}

void CDlgSync::ToggleDetails()
{
    ShowDetails(m_nDetails == kDetailsExpanded ? kDetailsCollapsed : kDetailsExpanded);
}

void CDlgSync::ShowDetails(int state)
{
    m_nDetails = state;
    const bool collapsed = state == kDetailsCollapsed;
    m_Details.SetWindowText(LoadAddinString(collapsed ? IDS_SYNC_SHOW_DETAILS : IDS_SYNC_HIDE_DETAILS));
    m_List.ShowWindow(collapsed ? SW_HIDE : SW_SHOW);
    SizeTo(state);  // the expander's state 0 is the whole dialog, 1 the part above the marker
    Invalidate();
}

void CDlgSync::OnBnClickedDetails()
{
    ToggleDetails();
    // Only a click records a choice; ShowDetails alone does not, since the run itself also calls
    // it.
    m_nChosenDetails = m_nDetails;
}

void CDlgSync::OnBnClickedCancel()
{
    // Saved here as well, because a run cancelled midway never gets to EndRun.
    CConfig().SetDword(kSyncSizeSetting, static_cast<DWORD>(m_nChosenDetails));
    EndDialog(IDCANCEL);
}

void CDlgSync::OnSize(UINT type, int width, int height)
{
    CDialog::OnSize(type, width, height);
    SizeColumns();
}

void CDlgSync::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize = {m_MinSize.cx, m_MinSize.cy};
}

void CDlgSync::FreeItems()
{
    // Cleared first, so it never points at a freed row.
    m_pCurrentItem = nullptr;
    m_Rows.clear();
}
