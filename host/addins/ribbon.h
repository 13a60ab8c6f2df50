// The ribbon: for each connected add-in that offers the ribbon extensibility interface, the
// custom UI it gave for each kind of window the client has shown. The client asks an add-in
// once per ribbon id, the first time a window of that kind shows; a document it cannot use is
// refused and reported, and that add-in shows nothing there. A control's callbacks are called
// by name through the add-in's IDispatch, with the control (its id, tag and window) as the one
// argument.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/addins/addin_report.h"
#include "host/addins/custom_ui.h"
#include "host/addins/extensibility.h"
#include "host/core/session.h"
#include "host/office/button_face.h"
#include "qbwin/com_ptr.h"

namespace qbhost {

// The ribbon ids of the client's windows.
inline constexpr std::string_view kExplorerRibbon = "Microsoft.Outlook.Explorer";
inline constexpr std::string_view kMailComposeRibbon = "Microsoft.Outlook.Mail.Compose";
inline constexpr std::string_view kMailReadRibbon = "Microsoft.Outlook.Mail.Read";
inline constexpr std::string_view kTaskRibbon = "Microsoft.Outlook.Task";
inline constexpr std::string_view kContactRibbon = "Microsoft.Outlook.Contact";

// The ribbon id of a window showing the item (a mail's read or compose window by whether it
// was sent); empty for an item of no such kind.
std::string_view RibbonIdOf(const ItemRecord& item);

class Ribbon {
public:
    Ribbon(std::shared_ptr<Session> session, std::vector<AddinReport>& reports);

    void Add(std::string progId, qbwin::ComPtr<IRibbonExtensibility> extension);
    // Lets go of the add-in's interface and of what it showed.
    void Remove(std::string_view progId);
    void Clear();
    bool Empty() const { return extensions_.empty(); }

    void Show(std::string_view ribbonId);
    // The document an add-in gave for the ribbon id and the ribbon took; null otherwise.
    const CustomUI* Shown(std::string_view progId, std::string_view ribbonId) const;

    // A person clicks the control in the window (context): its onAction callback's result;
    // E_INVALIDARG when no shown control has that id or it has no onAction.
    qbwin::HRESULT Click(std::string_view controlId, qbwin::IDispatch* context);
    // The picture its getImage callback answers, as pixels; E_INVALIDARG as for Click,
    // DISP_E_TYPEMISMATCH when the answer is no bitmap picture.
    qbwin::HRESULT Image(std::string_view controlId, qbwin::IDispatch* context, ButtonFace& face);

private:
    struct Extension {
        std::string progId;
        qbwin::ComPtr<IRibbonExtensibility> ui;
        std::set<std::string> asked;
        std::map<std::string, CustomUI, std::less<>> shown;
    };

    // The add-in and control with that id in what was shown.
    std::pair<Extension*, const RibbonControl*> FindControl(std::string_view controlId);
    qbwin::HRESULT Call(Extension& extension, const RibbonControl& control, const std::string& callback,
                        qbwin::IDispatch* context, qbwin::Variant& result);
    void Report(const std::string& progId, qbwin::HRESULT result, std::string text);

    std::shared_ptr<Session> session_;
    std::vector<AddinReport>& reports_;
    std::vector<Extension> extensions_;
};

}  // namespace qbhost
