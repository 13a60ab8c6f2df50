#include "peer/soap_request.h"

#include <pugixml.hpp>

namespace qbpeer {

namespace {

std::string_view Prefix(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

std::string_view LocalName(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// pugixml keeps names as written; the namespace of a prefix is the nearest declaration of it.
std::string_view NamespaceOf(pugi::xml_node element)
{
    const std::string_view prefix = Prefix(element.name());
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent()) {
        if (const pugi::xml_attribute declared = node.attribute(attribute.c_str()))
            return declared.value();
    }
    return {};
}

bool IsSoap(pugi::xml_node element, std::string_view localName)
{
    return LocalName(element.name()) == localName && NamespaceOf(element) == kSoapEnvelopeNs;
}

bool IsNamespaceDeclaration(std::string_view name)
{
    return name == "xmlns" || name.starts_with("xmlns:");
}

pugi::xml_node FirstElement(pugi::xml_node parent)
{
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element)
            return child;
    }
    return {};
}

bool HasDoctype(const pugi::xml_document& document)
{
    for (pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_doctype)
            return true;
    }
    return false;
}

ParsedRequest Failure(std::string text)
{
    ParsedRequest result;
    result.error = std::move(text);
    return result;
}

}  // namespace

const std::string* SoapRequest::QueryAttribute(std::string_view name) const
{
    for (const auto& [key, value] : queryAttributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

ParsedRequest ParseSoapRequest(std::string_view body)
{
    if (body.empty())
        return Failure("The request body is empty.");
    pugi::xml_document document;
    // parse_doctype only keeps the declaration so it can be refused; pugixml expands no entities
    // beyond the predefined ones and fetches nothing.
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed)
        return Failure("The request is not well-formed XML: " + std::string(parsed.description()) +
                       " at offset " + std::to_string(parsed.offset) + ".");
    if (HasDoctype(document))
        return Failure("DTDs are not allowed in a request.");

    const pugi::xml_node envelope = document.document_element();
    if (!IsSoap(envelope, "Envelope"))
        return Failure("The request is not a SOAP 1.1 envelope: the root element is \"" +
                       std::string(envelope.name()) + "\".");
    pugi::xml_node soapBody;
    for (pugi::xml_node child = FirstElement(envelope); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && IsSoap(child, "Body")) {
            soapBody = child;
            break;
        }
    }
    if (!soapBody)
        return Failure("The SOAP envelope has no Body.");
    const pugi::xml_node method = FirstElement(soapBody);
    if (!method)
        return Failure("The SOAP Body is empty.");
    const pugi::xml_node query = FirstElement(method);
    if (!query)
        return Failure("The " + std::string(LocalName(method.name())) + " element holds no query.");

    ParsedRequest result;
    result.request.method = LocalName(method.name());
    result.request.methodNamespace = NamespaceOf(method);
    result.request.query = LocalName(query.name());
    for (pugi::xml_attribute attribute : query.attributes()) {
        if (!IsNamespaceDeclaration(attribute.name()))
            result.request.queryAttributes.emplace_back(attribute.name(), attribute.value());
    }
    return result;
}

}  // namespace qbpeer
