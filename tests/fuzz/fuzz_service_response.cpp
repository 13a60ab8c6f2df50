// Arbitrary response bodies through the exchange's fault check and the parsers of the three
// template operations, as step 4 hands them over.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "service/TemplateOps.h"

namespace {

// Constructing an operation reads the settings: keep them off the user's own profile. Reads
// create nothing, so the profile is an empty folder of our own, removed again as soon as the
// operations stand (and, should an input write there after all, at exit with what it holds).
class ScratchProfile {
public:
    ScratchProfile()
    {
        if (::mkdtemp(dir_))
            ::setenv("QB_PROFILE", dir_, 1);
    }
    ~ScratchProfile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void Remove() { ::rmdir(dir_); }  // only while it is empty, as it is after reads

private:
    char dir_[40] = "/tmp/fuzz_service_response.XXXXXX";
};

struct Operations {
    Operations() { profile.Remove(); }
    ScratchProfile profile;  // first: the operations are made in it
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
