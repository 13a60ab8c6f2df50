#include "host/addins/custom_ui.h"

#include <algorithm>

#include <pugixml.hpp>

namespace qbhost {

namespace {

constexpr std::string_view kNamespaces[] = {
    "http://schemas.microsoft.com/office/2006/01/customui",
    "http://schemas.microsoft.com/office/2009/07/customui",
};

std::string_view LocalName(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace the element's prefix stands for, declared on the element itself (the root).
std::string_view NamespaceOf(const pugi::xml_node& element)
{
    const std::string_view name = element.name();
    const auto colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    return element.attribute(declaration.c_str()).value();
}

void Collect(const pugi::xml_node& parent, CustomUI& out)
{
    for (const pugi::xml_node& element : parent.children()) {
        if (element.type() != pugi::node_element)
            continue;
        if (const pugi::xml_attribute id = element.attribute("id")) {
            out.controls.push_back({std::string(LocalName(element.name())), id.value(),
                                    element.attribute("tag").value(), element.attribute("label").value(),
                                    element.attribute("onAction").value(), element.attribute("getImage").value()});
        }
        Collect(element, out);
    }
}

}  // namespace

const RibbonControl* CustomUI::Find(std::string_view id) const
{
    for (const RibbonControl& control : controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

qbwin::HRESULT ParseCustomUI(std::string_view xml, CustomUI& out, std::string& problem)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        problem = "not well-formed XML: " + std::string(parsed.description()) + " at offset " +
                  std::to_string(parsed.offset);
        return E_BADCUSTOMUI;
    }
    const pugi::xml_node root = document.document_element();
    if (LocalName(root.name()) != "customUI") {
        problem = "the root element is <" + std::string(root.name()) + ">, not <customUI>";
        return E_BADCUSTOMUI;
    }
    const std::string_view ns = NamespaceOf(root);
    if (std::find(std::begin(kNamespaces), std::end(kNamespaces), ns) == std::end(kNamespaces)) {
        problem = "<customUI> is in the namespace \"" + std::string(ns) + "\", not a custom UI namespace";
        return E_BADCUSTOMUI;
    }
    out = {};
    Collect(root, out);
    return qbwin::S_OK;
}

}  // namespace qbhost
