// CCmdBar: one Office command bar on an explorer or inspector window, found by name or
// added as a temporary bar, and the add-in's buttons on it. Destroying it deletes the
// Office bar and then its buttons.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/Dispatcher.h"
#include "qbwin/com_ptr.h"

class CCmdBtn;

class CCmdBar : public CDispatcher {
public:
    CCmdBar() = default;
    ~CCmdBar();
    CCmdBar(const CCmdBar&) = delete;
    CCmdBar& operator=(const CCmdBar&) = delete;

    // The owner's bar of that name, or a new one at the top. E_INVALIDARG for a null owner
    // or an empty name; otherwise the error of the lookup or of the Add.
    qbwin::HRESULT Create(std::string_view name, qbwin::IDispatch* owner);
    // The bar owns the button from now on. E_INVALIDARG for null.
    qbwin::HRESULT AddButton(CCmdBtn* button);
    // Takes the button off the list again without deleting it: a button whose Create
    // failed goes back to its creator.
    void RemoveButton(CCmdBtn* button);
    // E_POINTER when no bar is held.
    qbwin::HRESULT SetVisible(bool visible);

    qbwin::IDispatch* Bar() const { return m_pBar.Get(); }
    qbwin::IDispatch* Owner() const { return m_pOwner; }
    const std::string& Name() const { return m_strName; }
    const std::vector<std::unique_ptr<CCmdBtn>>& Buttons() const { return m_buttons; }

private:
    std::vector<std::unique_ptr<CCmdBtn>> m_buttons;
    qbwin::IDispatch* m_pOwner = nullptr;  // the window; no reference taken
    std::string m_strName;
    qbwin::ComPtr<qbwin::IDispatch> m_pBar;
};
