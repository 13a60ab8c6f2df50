// Reading a client's SOAP request: the envelope, the method element and its one query element.
// Anything a client may send passes through here first, so it never throws and never trusts
// the body: a failure comes back as the faultstring to answer with.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "peer/sandbox_data.h"

namespace qbpeer {

inline constexpr std::string_view kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

struct SoapRequest {
    std::string method;            // local name of the element inside Body ("ListTemplates")
    std::string methodNamespace;   // the namespace that element is in
    std::string query;             // local name of the method's first element child
    Attributes queryAttributes;    // its attributes, as sent (namespace declarations left out)

    // The attribute's value, or nullptr when the query does not carry it.
    const std::string* QueryAttribute(std::string_view name) const;
};

struct ParsedRequest {
    SoapRequest request;
    std::string error;             // empty = request is usable
    bool ok() const { return error.empty(); }
};

ParsedRequest ParseSoapRequest(std::string_view body);

// The checks every request passes (well-formed, no DTD, a SOAP 1.1 envelope with a Body that
// holds an element), for the operations whose payload is more than one query element. Gives
// the method element, or an empty node and the faultstring to answer with.
pugi::xml_node LoadSoapEnvelope(std::string_view body, pugi::xml_document& document, std::string& error);

std::string_view LocalName(std::string_view qualified);
// pugixml keeps names as written; the namespace of a prefix is the nearest declaration of it.
std::string_view NamespaceOf(pugi::xml_node element);
pugi::xml_node FirstElement(pugi::xml_node parent);

}  // namespace qbpeer
