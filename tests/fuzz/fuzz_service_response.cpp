// Arbitrary response bodies through the exchange's fault check and the parsers of the three
// template operations, as step 4 hands them over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/TemplateOps.h"

namespace {

// Constructing an operation reads the settings: keep them off the user's own profile.
struct Operations {
    Operations()
    {
        char dir[] = "/tmp/fuzz_service_response.XXXXXX";
        if (::mkdtemp(dir))
            ::setenv("QB_PROFILE", dir, 1);
    }
    OpListTemplates list{"https://h/p"};
    OpRetrieveTemplateInfo info{"https://h/p"};
    OpListParams params{"https://h/p"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Operations ops;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CTemplate tmpl;
    tmpl.Id = "T-1";

    ops.list.ParseResponseText(text);
    ops.list.FreeTemplates();

    ops.info.m_pTemplate = &tmpl;
    ops.info.ParseResponseText(text);

    ops.params.m_pTemplate = &tmpl;
    ops.params.ParseResponseText(text);
    if (tmpl.ParamCount > CTemplate::kMaxParams)
        std::abort();
    ops.info.m_pTemplate = nullptr;
    ops.params.m_pTemplate = nullptr;
    return 0;
}
