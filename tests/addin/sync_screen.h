// What a person sees of the sync command: every status line the sync dialog showed, in order,
// and the dialog's last look while it was open (rows with their images, progress, buttons,
// size), read through the automation interface after each message the dialog handled. Notices
// are read and dismissed, the login dialog is cancelled, and the sync dialog is closed once its
// run is over, unless it closed by itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DlgError.h"
#include "DlgLogin.h"
#include "DlgSync.h"
#include "qbwin/ui_automation.h"

namespace synctest {

struct SyncLook {
    std::string status, cancel, details;
    std::vector<std::vector<std::string>> cells;  // the list's rows, top first
    std::vector<int> images;
    int position = 0, high = 0;
    bool listVisible = false;
    int height = 0;
};

class SyncScreen {
public:
    SyncScreen() : hook_([this](const qbwin::DialogInfo& info) { Opened(info); }) {}

    std::vector<int> opened;            // template ids, in the order the dialogs opened
    std::vector<std::string> notices;   // the details of each notice
    std::vector<std::string> statuses;  // each status line of the sync dialog
    SyncLook last;                      // the sync dialog's last look while open
    SyncLook first;                     // and its first
    bool clickedClose = false;
    bool closeWhenOver = true;
    // Told each new status line; may act on the dialog.
    std::function<void(qbwin::HWND, const std::string&)> onStatus;
    // Told each message before the dialog handles it.
    std::function<void(qbwin::HWND, qbwin::UINT, qbwin::WPARAM, qbwin::LPARAM)> onMessage;

    bool SyncOpened() const { return std::find(opened.begin(), opened.end(), int(IDD_SYNC)) != opened.end(); }
    bool ClosedByItself() const { return SyncOpened() && !clickedClose; }

    // The status lines that told a row's outcome or why the run stopped.
    std::vector<std::string> Outcomes() const
    {
        std::vector<std::string> out;
        for (const std::string& s : statuses)
            if (s.rfind("Updated \"", 0) == 0 || s.rfind("Failed to sync \"", 0) == 0 || s.rfind("An internal", 0) == 0)
                out.push_back(s);
        return out;
    }

private:
    void Opened(const qbwin::DialogInfo& info)
    {
        opened.push_back(info.templateId);
        if (info.templateId == static_cast<int>(IDD_ERROR)) {
            qbwin::ControlState details;
            EXPECT_TRUE(qbwin::ReadControl(info.window, IDC_ERROR_DETAILS, details));
            notices.push_back(details.text);
            EXPECT_TRUE(qbwin::Click(info.window, qbwin::IDOK).ok);
        } else if (info.templateId == static_cast<int>(IDD_LOGIN)) {
            EXPECT_TRUE(qbwin::Click(info.window, qbwin::IDCANCEL).ok);
        } else if (info.templateId == static_cast<int>(IDD_SYNC)) {
            Watch(info.window);
        }
    }

    void Watch(qbwin::HWND dialog)
    {
        Read(dialog);
        first = last;
        auto previous = std::make_shared<qbwin::WindowProc>();
        *previous = qbwin::SetWindowProc(dialog, [this, previous](qbwin::HWND w, qbwin::UINT m, qbwin::WPARAM wp,
                                                                  qbwin::LPARAM lp) {
            if (inside_)
                return (*previous)(w, m, wp, lp);
            inside_ = true;
            if (onMessage)
                onMessage(w, m, wp, lp);
            inside_ = false;
            ++depth_;
            const qbwin::LRESULT result = (*previous)(w, m, wp, lp);
            --depth_;
            // A person sees the dialog between the messages its loop takes, not inside one.
            if (depth_ == 0 && m != qbwin::WM_DESTROY && m != qbwin::WM_NCDESTROY && qbwin::IsWindow(w)) {
                inside_ = true;
                Read(w);
                inside_ = false;
            }
            return result;
        });
    }

    void Read(qbwin::HWND dialog)
    {
        qbwin::ControlState status, cancel, details, list, progress;
        if (!qbwin::ReadControl(dialog, IDC_SYNC_STATUS, status) || !qbwin::ReadControl(dialog, qbwin::IDCANCEL, cancel) ||
            !qbwin::ReadControl(dialog, IDC_SYNC_DETAILS, details) || !qbwin::ReadControl(dialog, IDC_SYNC_LIST, list) ||
            !qbwin::ReadControl(dialog, IDC_SYNC_PROGRESS, progress))
            return;
        qbwin::RECT rect;
        qbwin::GetWindowRect(dialog, &rect);
        last = {status.text, cancel.text, details.text, list.cells, list.images, progress.position, progress.high,
                list.visible, rect.Height()};
        if (statuses.empty() || statuses.back() != status.text) {
            statuses.push_back(status.text);
            if (onStatus)
                onStatus(dialog, status.text);
        }
        if (closeWhenOver && !clickedClose && cancel.text == "Close") {
            clickedClose = true;
            EXPECT_TRUE(qbwin::Click(dialog, qbwin::IDCANCEL).ok) << qbwin::DescribeScreen();
        }
    }

    qbwin::DialogHook hook_;
    bool inside_ = false;
    int depth_ = 0;
};

}  // namespace synctest
