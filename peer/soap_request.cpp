#include "peer/soap_request.h"

#include <pugixml.hpp>

namespace qbpeer {

namespace {

std::string_view Prefix(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

bool IsSoap(pugi::xml_node element, std::string_view localName)
{
    return LocalName(element.name()) == localName && NamespaceOf(element) == kSoapEnvelopeNs;
}

bool IsNamespaceDeclaration(std::string_view name)
{
    return name == "xmlns" || name.starts_with("xmlns:");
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

std::string_view LocalName(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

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

pugi::xml_node FirstElement(pugi::xml_node parent)
{
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element)
            return child;
    }
    return {};
}

const std::string* SoapRequest::QueryAttribute(std::string_view name) const
{
    for (const auto& [key, value] : queryAttributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

pugi::xml_node LoadSoapEnvelope(std::string_view body, pugi::xml_document& document, std::string& error)
{
    if (body.empty()) {
        error = "The request body is empty.";
        return {};
    }
    // parse_doctype only keeps the declaration so it can be refused; pugixml expands no entities
    // beyond the predefined ones and fetches nothing.
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) {
        error = "The request is not well-formed XML: " + std::string(parsed.description()) + " at offset " +
                std::to_string(parsed.offset) + ".";
        return {};
    }
    if (HasDoctype(document)) {
        error = "DTDs are not allowed in a request.";
        return {};
    }
    const pugi::xml_node envelope = document.document_element();
    if (!IsSoap(envelope, "Envelope")) {
        error = "The request is not a SOAP 1.1 envelope: the root element is \"" + std::string(envelope.name()) +
                "\".";
        return {};
    }
    pugi::xml_node soapBody;
    for (pugi::xml_node child = FirstElement(envelope); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && IsSoap(child, "Body")) {
            soapBody = child;
            break;
        }
    }
    if (!soapBody) {
        error = "The SOAP envelope has no Body.";
        return {};
    }
    const pugi::xml_node method = FirstElement(soapBody);
    if (!method)
        error = "The SOAP Body is empty.";
    return method;
}

ParsedRequest ParseSoapRequest(std::string_view body)
{
    pugi::xml_document document;
    std::string error;
    const pugi::xml_node method = LoadSoapEnvelope(body, document, error);
    if (!method)
        return Failure(std::move(error));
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
