// The SOAP request envelope that every operation of the service writes; the values put into
// its attributes are escaped with EscapeXmlAttribute.
#pragma once

#include <string>
#include <string_view>

#include "service/EscapeXmlText.h"

// Lines 1 to 3, each ending in LF: declaration, envelope and body start tags. Some methods
// want the xsd namespace on a line of its own.
std::string SoapEnvelopeHead(bool xsdOnOwnLine);
// The last two lines; the last has no line end.
std::string SoapEnvelopeTail();
// A whole request: head, the method element holding the query line, tail.
std::string SoapRequest(std::string_view method, std::string_view query, bool xsdOnOwnLine);
// "https://<namespace host>/Services/Ledgerquick/" followed by the path.
std::string ServiceNamespace(std::string_view path);
