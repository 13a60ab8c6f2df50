// CDlgSync: the window in which the sync command brings its receipt rows up to date. It lists
// the rows (the last loaded at the top) and works down the list: each task row's status check,
// then, when the document is complete and the task has no signed copy yet, its download; the
// result goes into the task before the next row starts. The operation pump runs each exchange
// in steps from a short timer, so the dialog stays responsive; a status line and a progress
// bar show what is going on, and a details expander shows or hides the list.
//
// How a run ends: every row taken ("Close", "Synchronization is Complete"); a collapsed dialog
// then closes itself, but only when no row failed: otherwise it stays open with the list
// shown. A connection failure stops the run at its row, which is marked failed, with the
// operation's error text in the status line. Any other failure fails its row and the run goes
// on. The expander's state a person chose is kept in the setting "SyncSize" (1 collapsed).
#pragma once

#include <list>
#include <memory>
#include <string>

#include "PushPull.h"
#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"
#include "qbwin/framework_lists.h"

inline constexpr unsigned IDD_SYNC = 20013;
inline constexpr int IDC_SYNC_DETAILS = 20002;
inline constexpr int IDC_SYNC_PROGRESS = 20007;
inline constexpr int IDC_SYNC_STATUS = 20014;
inline constexpr int IDC_SYNC_MARKER = 20016;
inline constexpr int IDC_SYNC_LIST = 20017;
inline constexpr unsigned IDB_SYNC_STATUS = 20015;  // eight 16 x 16 images, magenta transparent

inline constexpr unsigned IDS_SYNC_ROW_UPDATED = 20030;
inline constexpr unsigned IDS_SYNC_HIDE_DETAILS = 20031;
inline constexpr unsigned IDS_SYNC_CLOSE = 20032;
inline constexpr unsigned IDS_SYNC_ROW_FAILED = 20033;
inline constexpr unsigned IDS_SYNC_COMPLETE = 20035;
inline constexpr unsigned IDS_SYNC_IN_PROGRESS = 20036;
inline constexpr unsigned IDS_SYNC_SHOW_DETAILS = 20038;

inline constexpr const char* kSyncSizeSetting = "SyncSize";
inline constexpr int kDetailsExpanded = 0;
inline constexpr int kDetailsCollapsed = 1;
// The sync spaces its exchange steps closer than the pump's default.
inline constexpr qbwin::UINT kSyncStepDelayMs = 5;
// A row with nothing to exchange hands over to the next one on this one-shot timer.
inline constexpr qbwin::UINT_PTR kSyncNextRowTimer = 2;

// The window sizes a dialog switches between: state 0 the whole window, each further state the
// window's width by the height down to the top of a marker control.
class CExpander {
public:
    static constexpr int kMaxStates = 5;

    // The first call records the window's whole size as state 0; every call records a further
    // state for the marker. Answers 1; 0 when all states are taken.
    int AddState(qbwin::CWnd& window, qbwin::CWnd& marker);
    // False for a state not recorded.
    bool StateSize(int state, qbwin::SIZE& size) const;
    int StateCount() const { return m_nStates; }
    // The window resized, where it is, to the state's size; nothing for a state not recorded.
    void SizeTo(int state);

private:
    qbwin::SIZE m_Sizes[kMaxStates]{};
    int m_nStates = 0;
    qbwin::CWnd* m_pWindow = nullptr;
};

class CDlgSync : public qbwin::CDialog, public CExpander, public CPushPull {
public:
    CDlgSync();
    ~CDlgSync() override;

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CDlgSync, qbwin::CDialog>("CDlgSync");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool OnInitDialog() override;
    int AddItem(CSyncItem* row) override;

    // The collection to load and its count, set by the command before DoModal.
    qbwin::Variant m_vtSelection;
    int m_nSelectionCount = 0;

    qbwin::SIZE m_MinSize;
    qbwin::CImageList m_StatusImages;
    CSyncItem* m_pCurrentItem = nullptr;
    int m_bProgressStarted = 0;
    int m_nDetails = kDetailsCollapsed;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;
    void OnTimer(qbwin::UINT_PTR id) override;
    void OnSize(qbwin::UINT type, int width, int height) override;
    void OnGetMinMaxInfo(qbwin::MINMAXINFO* info) override;
    qbwin::BOOL OnOpComplete() override;
    void ShowStepError(qbwin::CWnd& dialog, const std::string& details) override;

private:
    qbwin::LRESULT OnPumpStep(qbwin::WPARAM wParam, qbwin::LPARAM lParam);
    void OnGetDispInfo(qbwin::NMHDR* header, qbwin::LRESULT* result);
    void OnBnClickedDetails();
    void OnBnClickedCancel();

    bool InsertColumns();
    void LoadSelection();
    void QueueTaskItems();
    void BeginRun();
    void NextItem();
    // After the current row's operation: its result into the task, then its signed copy or
    // the next row.
    void FinishRow(CSyncItem& row, int opResult);
    bool StartOp();
    void ScheduleNextRow();
    void EndRun();
    void StopRun(const std::string& why);
    bool AnyRowFailed() const;

    void ToggleDetails();
    void ShowDetails(int state);
    void SizeColumns();
    void ShowStatus(const std::string& text);
    void ShowRowOutcome(const CSyncItem& row);
    void FreeItems();

    std::list<std::unique_ptr<CSyncItem>> m_Rows;
    qbwin::CListCtrl m_List;
    qbwin::CButton m_Cancel;
    qbwin::CProgressCtrl m_RunProgress;
    std::string m_strStatus;
    qbwin::CStatic m_Marker;
    qbwin::CButton m_Details;
    int m_nCurrentIndex = -1;       // the current row's place in the list
    int m_nChosenDetails = kDetailsCollapsed;  // what "SyncSize" keeps: the person's choice
    bool m_bRunStarted = false;
    bool m_bRunOver = false;
};
