// What the three in-cell editors of CDynamicListCtrl share: the cell they edit, the target
// they write, how they end and how they go. An editor ends exactly once, when it loses the
// focus (or is told it lost it): unless cancelled it writes its text into the target, then
// it sends LVN_ENDLABELEDIT for its cell to the list's parent (text null when cancelled) and
// posts itself WM_CLOSE; the window deletes its object after its last message.
#pragma once

#include <memory>
#include <string>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"

class CDynamicListCtrl;

template <class Control>
class CInCellEditor : public Control {
public:
    int Row() const { return m_nRow; }
    int Column() const { return m_nColumn; }
    bool IsCancelled() const { return m_bCancelled; }

    // Return and Escape go to the editor at once, so that the dialog never takes them for
    // its default or cancel button.
    bool PreTranslateMessage(qbwin::MSG* msg) override;

protected:
    CInCellEditor(std::string* target, int row, int column) : m_pTarget(target), m_nRow(row), m_nColumn(column) {}

    // Makes the window over `rect` of the list; false (the object is then the caller's to
    // delete) when it cannot be made. Once made, the window owns the object.
    bool CreateOver(CDynamicListCtrl& list, qbwin::DWORD exStyle, const char* className, qbwin::DWORD style,
                    const qbwin::RECT& rect);

    // The text the editor leaves in its target.
    virtual std::string EditedText() const { return this->GetWindowText(); }
    // After the focus went back to the list on Return.
    virtual void AfterReturn() {}

    // Gives the focus back to the list, which ends the edit.
    void ReturnFocus();
    void PostNavigate(qbwin::WPARAM key);

    int OnCreate(qbwin::CREATESTRUCT* create) override;
    void OnChar(qbwin::UINT character, qbwin::UINT repeat, qbwin::UINT flags) override;
    void OnKillFocus(qbwin::CWnd* next) override;
    void PostNcDestroy() override;

    std::string* m_pTarget;
    int m_nRow;
    int m_nColumn;
    bool m_bCancelled = false;

private:
    void EndEdit();

    qbwin::HWND m_hList{};
    bool m_bEnded = false;
    bool m_bOwnedByWindow = false;
};

extern template class CInCellEditor<qbwin::CEdit>;
extern template class CInCellEditor<qbwin::CComboBox>;
extern template class CInCellEditor<qbwin::CDateTimeCtrl>;
