#include "support/host/host_fixture.h"

#include <filesystem>

#include "host/core/late_bound.h"
#include "qbwin/text.h"

namespace hosttest {

using namespace qbwin;

HRESULT Invoke(IDispatch* object, const std::string& name, WORD flags, const std::vector<Variant>& args,
               Variant* result)
{
    return qbhost::CallByName(object, name, flags, args, result);
}

Variant Get(IDispatch* object, const std::string& name, const std::vector<Variant>& args)
{
    Variant result;
    EXPECT_EQ(Invoke(object, name, kMethod | kGet, args, &result), S_OK) << name;
    return result;
}

ComPtr<IDispatch> Object(IDispatch* object, const std::string& name, const std::vector<Variant>& args)
{
    const Variant value = Get(object, name, args);
    EXPECT_EQ(value.Type(), VT_DISPATCH) << name;
    return ComPtr<IDispatch>(value.Type() == VT_DISPATCH ? value.Get().pdispVal : nullptr);
}

HRESULT Put(IDispatch* object, const std::string& name, const Variant& value, WORD flags)
{
    return Invoke(object, name, flags, {value});
}

std::string Text(const Variant& value)
{
    std::string out;
    value.ToText(out, VARIANT_ALPHABOOL);
    return out;
}

LONG Number(const Variant& value)
{
    Variant n;
    EXPECT_EQ(VariantChangeType(n.Put(), &value.Get(), 0, VT_I4), S_OK);
    return n.Get().lVal;
}

std::string ExamplePath(const std::string& name) { return std::string(QB_EXAMPLES_DIR) + "/" + name; }

void InstallExamples(const std::string& profileDir)
{
    namespace fs = std::filesystem;
    fs::copy(ExamplePath("mailbox"), profileDir + "/Mailbox", fs::copy_options::recursive);
    fs::copy_file(ExamplePath("addressbook.json"), profileDir + "/addressbook.json");
}

void HostTest::StartHost(qbhost::HostOptions options)
{
    host_ = std::make_unique<qbhost::Host>(std::move(options));
    ASSERT_EQ(host_->Start(), S_OK);
}

void HostTest::Restart(qbhost::HostOptions options)
{
    host_->Quit();
    EXPECT_EQ(host_->LiveObjects(), 0);
    StartHost(std::move(options));
}

void HostTest::TearDown()
{
    if (!host_)
        return;
    host_->Quit();
    EXPECT_EQ(host_->LiveObjects(), 0) << "a reference was not given back";
    host_.reset();
}

}  // namespace hosttest
