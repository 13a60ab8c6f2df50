// Arbitrary request bodies through the sandbox's request reading and each template operation:
// whatever arrives, the answer is a response or a fault, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "peer/soap_request.h"
#include "peer/template_service.h"

namespace {

const qbpeer::SandboxData& Data()
{
    static const qbpeer::SandboxData data = [] {
        std::string error;
        return qbpeer::SandboxData::FromJson(
            R"({"Accounts": [{"UserName": "u", "ContextIdentifier": "c"}],
                "Templates": [{"Id": "T", "Name": "N", "Parameters": [{"Name": "P", "Regex": "a|b"}]}]})",
            error);
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(bytes), size);
    qbpeer::ParseSoapRequest(body);
    for (const char* path : {"/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListTemplates/text",
                             "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/RetrieveTemplateInfo/text",
                             "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/ListParameters/text"}) {
        const qbpeer::SoapAnswer answer = qbpeer::Answer(Data(), *qbpeer::FindOperation(path), body);
        if (answer.status != 200 && answer.status != 500)
            __builtin_trap();
    }
    return 0;
}
