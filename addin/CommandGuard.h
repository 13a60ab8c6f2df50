// The add-in's commands run one at a time in the process. A command's dialogs are modal, but
// their message loops still deliver clicks on other windows' buttons and the ribbon; a second
// command started from such a click would close and delete the process-wide service session
// under the first. Every command holds a CCommandGuard while it runs; a command that cannot
// take it does nothing.
#pragma once

class CCommandGuard {
public:
    CCommandGuard();
    ~CCommandGuard();
    CCommandGuard(const CCommandGuard&) = delete;
    CCommandGuard& operator=(const CCommandGuard&) = delete;

    // Whether this guard took the process's command slot: false while another command runs.
    bool Held() const { return m_bHeld; }

    // A command of the add-in is running now.
    static bool CommandRunning();

private:
    bool m_bHeld;
};
