// An attachment (or mail item) as the mail client offers it to the service client: SaveAsFile
// writes the given bytes, Body gives the given text. Header-only, for the common tests.
#pragma once

#include <string>
#include <utility>

#include "qbwin/bstr.h"
#include "qbwin/dispatch_object.h"
#include "qbwin/variant.h"
#include "support/fresh_profile.h"

namespace qbtest {

class FakeAttachment : public qbwin::DispatchObject {
public:
    explicit FakeAttachment(std::string bytes, std::string body = "") : bytes_(std::move(bytes)), body_(std::move(body))
    {
        AddMember({"SaveAsFile", qbwin::DISPATCH_METHOD, {qbwin::VT_BSTR}, 0, [this](qbwin::DispatchCall& call) {
                       WriteFile(qbwin::BstrToUtf8(call.args[0].Get().bstrVal), bytes_);
                       return qbwin::S_OK;
                   }});
        AddMember({"Body", qbwin::DISPATCH_PROPERTYGET, {}, 0, [this](qbwin::DispatchCall& call) {
                       call.result = qbwin::Variant::String(body_);
                       return qbwin::S_OK;
                   }});
    }

private:
    std::string bytes_;
    std::string body_;
};

inline qbwin::Variant Attachment(const std::string& bytes)
{
    return qbwin::Variant::Dispatch(new FakeAttachment(bytes));
}

}  // namespace qbtest
