// The client's Options dialog: it asks every loaded add-in for its pages (the application's
// OptionsPagesAdd event), creates each page by its ProgID through COM, sites it and shows it
// when its tab is chosen (the first at once). OK and Apply ask each page whether it has
// changes and tell each that has to apply them; OK closes the dialog only when every Apply
// succeeded. Closing takes the pages down and releases them.
//
// Controls: the tabs (a list box, kOptionsTabsId), the page area below them, OK, Cancel and
// Apply (kOptionsApplyId, enabled while a page says it has changes). The dialog is announced
// to the automation interface as "Options", like any dialog. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qbwin/com.h"
#include "qbwin/gdi.h"
#include "qbwin/window.h"

namespace qbhost {

class Application;

inline constexpr int kOptionsTabsId = 12320;
inline constexpr int kOptionsApplyId = 12321;

struct OptionsDialogOptions {
    // The sites offer the client's page-site interface; without it a page cannot report
    // its changes.
    bool pageSites = true;
    // The ambient back colour the sites answer.
    qbwin::COLORREF backColor = 0x00F0F0F0;
};

class OptionsDialog {
public:
    explicit OptionsDialog(Application& app, OptionsDialogOptions options = {});
    ~OptionsDialog();
    OptionsDialog(const OptionsDialog&) = delete;
    OptionsDialog& operator=(const OptionsDialog&) = delete;

    // Modeless: the dialog opens with its pages; false when it cannot be made.
    bool Open(qbwin::HWND owner = {});
    // Modal: IDOK, IDCANCEL, or -1 when the dialog cannot be made.
    qbwin::INT_PTR DoModal(qbwin::HWND owner = {});
    // As Cancel: the pages go without Apply.
    void Close();

    qbwin::HWND Window() const;
    std::size_t PageCount() const;
    // The page's object, null past the end.
    qbwin::IUnknown* Page(std::size_t index) const;
    std::string Caption(std::size_t index) const;
    // How often the page told its site of a change.
    int StatusChanges(std::size_t index) const;
    // "<ProgID>: 0x<HRESULT>" for each page that could not be made.
    const std::vector<std::string>& Failures() const;
    // Shows the page, as a click on its tab does.
    void ShowPage(std::size_t index);
    // The ambient back colour changes; each page is told.
    void SetAmbientBackColor(qbwin::COLORREF color);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qbhost
