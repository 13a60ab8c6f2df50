// A custom UI document as the ribbon reads it: XML whose root is customUI in one of the
// published custom UI namespaces, holding the add-in's tabs, groups and controls. The ribbon
// keeps every element that has its own id (not an idMso: those name the client's own tabs
// and groups) with the attributes it acts on: its tag, label and the names of its callbacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qbwin/errors.h"

namespace qbhost {

// What the ribbon answers for a document it refuses.
inline constexpr qbwin::HRESULT E_BADCUSTOMUI = qbwin::HRESULT_FROM_WIN32(13);  // ERROR_INVALID_DATA

struct RibbonControl {
    std::string kind;  // the element's name without prefix: "button", "group", ...
    std::string id;
    std::string tag;
    std::string label;
    std::string onAction;
    std::string getImage;
};

struct CustomUI {
    std::vector<RibbonControl> controls;  // in document order

    const RibbonControl* Find(std::string_view id) const;
};

// E_BADCUSTOMUI with the reason in problem for a document that is not well-formed or whose
// root is not a customUI of the custom UI namespace.
qbwin::HRESULT ParseCustomUI(std::string_view xml, CustomUI& out, std::string& problem);

}  // namespace qbhost
