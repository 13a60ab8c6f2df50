// Writing the service's answers: an envelope whose Envelope, Body and Fault carry one prefix
// ("s" as the real service writes it; tests ask for another one to see the client refuse it),
// and a payload in its method's default namespace.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace qbpeer {

class SoapWriter {
public:
    explicit SoapWriter(std::string_view prefix = "s");
    SoapWriter(const SoapWriter&) = delete;
    SoapWriter& operator=(const SoapWriter&) = delete;

    // <name xmlns="ns"> as the Body's only child.
    pugi::xml_node Payload(std::string_view name, std::string_view ns);
    // A Fault with its faultcode and faultstring.
    void Fault(std::string_view code, std::string_view text);
    // Without an XML declaration and without indentation, as the service sends it.
    std::string Text() const;

private:
    std::string prefix_;
    pugi::xml_document document_;
    pugi::xml_node body_;
};

std::string FaultEnvelope(std::string_view code, std::string_view text, std::string_view prefix = "s");

// One attribute per field, in the given order.
void AddAttribute(pugi::xml_node element, std::string_view name, std::string_view value);

}  // namespace qbpeer
