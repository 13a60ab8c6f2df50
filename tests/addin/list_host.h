// A dialog hosting the recipient and parameter lists the way the recipients page does (cell
// texts on demand, the open editor ended when the parameter list has scrolled, roles told
// back), with an edit box to click into elsewhere, and a person who acts on it turn by turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KVList.h"
#include "RecipList.h"
#include "qbwin/framework.h"
#include "qbwin/list_view.h"
#include "qbwin/msgbox.h"
#include "qbwin/ui_automation.h"
#include "service/Recip.h"
#include "service/Template.h"
#include "support/ui_fixture.h"

namespace listtest {

inline constexpr int IDC_ELSEWHERE = 100;
inline constexpr int kRowsInView = 5;
inline constexpr const char* kHostCaption = "Lists";

// The parameter list shows five whole rows and part of a sixth.
inline constexpr int kParamListHeight = qbwin::kListHeaderHeight + kRowsInView * qbwin::kListRowHeight + 8;

inline qbwin::DialogTemplate HostTemplate()
{
    return qbtest::Template(
        "DIALOG 0, 0, 300, 260\nSTYLE WS_POPUP | WS_VISIBLE | WS_CAPTION\nCAPTION \"Lists\"\n"
        "CONTROL \"\", 100, Edit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 240, 60, 12\n"
        "CONTROL \"\", 20020, SysListView32, LVS_REPORT | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10\n"
        "CONTROL \"\", 20021, SysListView32, LVS_REPORT | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10\n"
        "CONTROL \"OK\", IDOK, Button, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 100, 240, 40, 14\n"
        "CONTROL \"Cancel\", IDCANCEL, Button, WS_VISIBLE | WS_TABSTOP, 150, 240, 40, 14\n");
}

class ListHost : public qbwin::CDialog {
public:
    ListHost(std::vector<CTemplateParam>& params, std::vector<CRecip>& recips, std::vector<std::string> roles = {})
        : CDialog(HostTemplate()), params_(params), recips_(recips), roles_(std::move(roles))
    {
        MapMessage(WM_ROLE_CHOSEN, &ListHost::OnRoleChosen);
    }

    CKVList paramList;
    CRecipList recipList;
    std::vector<std::pair<int, std::string>> rolesTold;  // row and the role it was given
    int paramTextRequests = 0;
    int editorsEndedByScrolling = 0;

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        recipList.SetPage(this);
        recipList.MoveWindow(0, 160, 240, 70);
        paramList.MoveWindow(0, 0, 240, kParamListHeight);
        paramList.InsertColumn(0, "Parameter", qbwin::LVCFMT_RIGHT, 80);
        paramList.InsertColumn(1, "Value", qbwin::LVCFMT_LEFT, 140);
        for (std::size_t i = 0; i < params_.size(); ++i)
            AddRow(paramList, static_cast<int>(i), &params_[i]);
        recipList.InsertColumn(0, "Recipient", qbwin::LVCFMT_LEFT, 120);
        recipList.InsertColumn(1, "Role", qbwin::LVCFMT_LEFT, 120);
        for (const std::string& role : roles_)
            recipList.AddRole(role);
        for (std::size_t i = 0; i < recips_.size(); ++i)
            AddRow(recipList, static_cast<int>(i), &recips_[i]);
        return true;
    }

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override
    {
        qbwin::DDX_Control(dx, IDC_RECIP_LIST, recipList);
        qbwin::DDX_Control(dx, IDC_PARAM_LIST, paramList);
    }

    bool OnNotify(qbwin::WPARAM wParam, qbwin::LPARAM lParam, qbwin::LRESULT* result) override
    {
        auto* info = reinterpret_cast<qbwin::NMLVDISPINFO*>(lParam);
        if (info->hdr.code != qbwin::LVN_GETDISPINFO)
            return CDialog::OnNotify(wParam, lParam, result);
        const bool params = info->hdr.hwndFrom == paramList.m_hWnd;
        if (params) {
            ++paramTextRequests;
            editorsEndedByScrolling += paramList.EndEditIfScrolled() ? 1 : 0;
        }
        std::string text;
        if (params) {
            const auto* param = reinterpret_cast<const CTemplateParam*>(info->item.lParam);
            text = info->item.iSubItem == 0 ? param->Name : param->Value.empty() ? param->Prompt : param->Value;
        } else {
            const auto* recip = reinterpret_cast<const CRecip*>(info->item.lParam);
            text = info->item.iSubItem == 0 ? recip->Identity.EmailAddress
                   : recip->Role.empty()    ? recipList.Placeholder()
                                            : recip->Role;
        }
        std::snprintf(info->item.pszText, static_cast<std::size_t>(info->item.cchTextMax), "%s", text.c_str());
        *result = 0;
        return true;
    }

private:
    static void AddRow(qbwin::CListCtrl& list, int row, void* record)
    {
        list.InsertItem(qbwin::LVIF_TEXT | qbwin::LVIF_PARAM, row, qbwin::LPSTR_TEXTCALLBACK, 0, 0, 0,
                        reinterpret_cast<qbwin::LPARAM>(record));
        list.SetItemText(row, 1, qbwin::LPSTR_TEXTCALLBACK);
    }

    qbwin::LRESULT OnRoleChosen(qbwin::WPARAM row, qbwin::LPARAM recip)
    {
        rolesTold.emplace_back(static_cast<int>(row), reinterpret_cast<CRecip*>(recip)->Role);
        return 0;
    }

    std::vector<CTemplateParam>& params_;
    std::vector<CRecip>& recips_;
    std::vector<std::string> roles_;
};

// A person at the host: each turn runs from a timer of virtual time, so the dialog's own loop
// has delivered everything the turn before posted (timers come after posted messages and
// input); turns wait while a message box is open. Message boxes are read and answered with
// OK. After the last turn the dialog is cancelled, also when a turn failed.
class Person {
public:
    using Turn = std::function<void(qbwin::HWND dialog)>;

    explicit Person(std::vector<Turn> turns)
        : turns_(std::move(turns)),
          boxes_([this](const qbwin::MessageBoxInfo& box) {
              boxes.push_back(box);
              qbwin::PressMessageBoxButton(box.window, qbwin::IDOK);
          }),
          clock_([this](qbwin::HWND self, qbwin::UINT message, qbwin::WPARAM wParam, qbwin::LPARAM lParam) {
              if (message == qbwin::WM_TIMER)
                  Tick();
              return qbwin::DefWindowProc(self, message, wParam, lParam);
          })
    {
    }

    // DoModal's answer.
    qbwin::INT_PTR Run(ListHost& host)
    {
        host_ = &host;
        qbwin::SetTimer(clock_.hwnd(), 1, 100);
        const qbwin::INT_PTR result = host.DoModal();
        qbwin::KillTimer(clock_.hwnd(), 1);
        EXPECT_EQ(next_, turns_.size()) << "the dialog ended before every turn ran";
        return result;
    }

    std::vector<qbwin::MessageBoxInfo> boxes;

private:
    void Tick()
    {
        const qbwin::HWND dialog = qbwin::FindDialog({0, kHostCaption});
        if (!dialog || !qbwin::OpenMessageBoxes().empty())
            return;
        if (next_ < turns_.size() && !::testing::Test::HasFatalFailure()) {
            turns_[next_++](dialog);
            return;
        }
        next_ = turns_.size();
        host_->EndDialog(qbwin::IDCANCEL);
    }

    std::vector<Turn> turns_;
    std::size_t next_ = 0;
    ListHost* host_ = nullptr;
    qbwin::MessageBoxHook boxes_;
    qbtest::ScopedWindow clock_;
};

// What a person sees of the control holding the focus (an open editor).
inline qbwin::ControlState Focused(qbwin::HWND dialog)
{
    qbwin::ControlState state;
    EXPECT_TRUE(qbtest::Step(qbwin::ReadControl(dialog, qbwin::kFocusedControl, state)));
    return state;
}

// The cells of a list as a person reads them.
inline std::vector<std::vector<std::string>> Cells(qbwin::HWND dialog, int id)
{
    qbwin::ControlState state;
    EXPECT_TRUE(qbtest::Step(qbwin::ReadControl(dialog, id, state)));
    return state.cells;
}

}  // namespace listtest
