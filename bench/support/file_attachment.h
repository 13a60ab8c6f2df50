// An attachment whose SaveAsFile copies a document file, as the mail client saves one: what
// the submission benchmarks hand the client's code in place of a mail's attachment.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "qbwin/dispatch_object.h"
#include "qbwin/bstr.h"

namespace qbbench {

class FileAttachment : public qbwin::DispatchObject {
public:
    explicit FileAttachment(std::string source) : source_(std::move(source))
    {
        AddMember({"SaveAsFile", qbwin::DISPATCH_METHOD, {qbwin::VT_BSTR}, 0, [this](qbwin::DispatchCall& call) {
                       std::error_code error;
                       std::filesystem::copy_file(source_, qbwin::BstrToUtf8(call.args[0].Get().bstrVal),
                                                  std::filesystem::copy_options::overwrite_existing, error);
                       return error ? qbwin::E_FAIL : qbwin::S_OK;
                   }});
    }

private:
    std::string source_;
};

}  // namespace qbbench
