#include "host/addins/ribbon.h"

#include <cstdio>

#include "host/core/host_object.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

// The control a callback is given, made afresh for each call as the client does.
class ControlObject final : public HostObject {
public:
    ControlObject(std::shared_ptr<Session> session, const RibbonControl& control, IDispatch* context)
        : HostObject(std::move(session), "IRibbonControl"), context_(context)
    {
        AnswerAs(IID_IRibbonControl);
        Get("Id", [id = control.id] { return Variant::String(id); });
        Get("Tag", [tag = control.tag] { return Variant::String(tag); });
        Get("Context", [this] { return ObjectValue(context_.Get()); });
    }

private:
    ComPtr<IDispatch> context_;
};

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

void FreeException(EXCEPINFO& exception)
{
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

}  // namespace

std::string AddinReport::Line() const { return progId + ": " + text + " (" + Hex(result) + ")"; }

Ribbon::Ribbon(std::shared_ptr<Session> session, std::vector<AddinReport>& reports)
    : session_(std::move(session)), reports_(reports)
{
}

void Ribbon::Add(std::string progId, ComPtr<IRibbonExtensibility> extension)
{
    extensions_.push_back({std::move(progId), std::move(extension), {}, {}});
}

void Ribbon::Remove(std::string_view progId)
{
    std::erase_if(extensions_, [&](const Extension& e) { return e.progId == progId; });
}

void Ribbon::Clear() { extensions_.clear(); }

void Ribbon::Show(std::string_view ribbonId)
{
    for (Extension& extension : extensions_) {
        if (!extension.asked.emplace(ribbonId).second)
            continue;
        const Bstr id(ribbonId);
        Bstr xml;
        if (const HRESULT hr = extension.ui->GetCustomUI(id.Get(), xml.Put()); FAILED(hr)) {
            Report(extension.progId, hr, "GetCustomUI for " + std::string(ribbonId) + " failed");
            continue;
        }
        if (xml.Empty())
            continue;  // nothing to add to this kind of window
        CustomUI ui;
        std::string problem;
        if (const HRESULT hr = ParseCustomUI(xml.Utf8(), ui, problem); FAILED(hr)) {
            Report(extension.progId, hr, "the custom UI for " + std::string(ribbonId) + " is refused: " + problem);
            continue;
        }
        extension.shown.emplace(std::string(ribbonId), std::move(ui));
    }
}

const CustomUI* Ribbon::Shown(std::string_view progId, std::string_view ribbonId) const
{
    for (const Extension& extension : extensions_) {
        if (extension.progId != progId)
            continue;
        const auto it = extension.shown.find(ribbonId);
        return it == extension.shown.end() ? nullptr : &it->second;
    }
    return nullptr;
}

HRESULT Ribbon::Click(std::string_view controlId, IDispatch* context)
{
    const auto [extension, control] = FindControl(controlId);
    if (!control || control->onAction.empty())
        return E_INVALIDARG;
    Variant ignored;
    return Call(*extension, *control, control->onAction, context, ignored);
}

HRESULT Ribbon::Image(std::string_view controlId, IDispatch* context, ButtonFace& face)
{
    const auto [extension, control] = FindControl(controlId);
    if (!control || control->getImage.empty())
        return E_INVALIDARG;
    Variant picture;
    if (const HRESULT hr = Call(*extension, *control, control->getImage, context, picture); FAILED(hr))
        return hr;
    std::optional<ButtonFace> read = FaceOfPicture(picture.Get());
    if (!read) {
        Report(extension->progId, DISP_E_TYPEMISMATCH,
               control->getImage + " for " + control->id + " answered no bitmap picture");
        return DISP_E_TYPEMISMATCH;
    }
    face = std::move(*read);
    return S_OK;
}

std::pair<Ribbon::Extension*, const RibbonControl*> Ribbon::FindControl(std::string_view controlId)
{
    for (Extension& extension : extensions_) {
        for (const auto& [ribbonId, ui] : extension.shown) {
            if (const RibbonControl* control = ui.Find(controlId))
                return {&extension, control};
        }
    }
    return {nullptr, nullptr};
}

HRESULT Ribbon::Call(Extension& extension, const RibbonControl& control, const std::string& callback,
                     IDispatch* context, Variant& result)
{
    std::u16string name = text::Utf8ToUtf16(callback);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = extension.ui->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr)) {
        Report(extension.progId, hr, "the callback " + callback + " of " + control.id + " is not known to the add-in");
        return hr;
    }
    const Variant argument = ObjectValue(ComPtr<IDispatch>(new ControlObject(session_, control, context)));
    VARIANT raw = argument.Get();
    DISPPARAMS params{&raw, nullptr, 1, 0};
    EXCEPINFO exception;
    const HRESULT hr = extension.ui->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                            result.Put(), &exception, nullptr);
    if (FAILED(hr)) {
        const std::string description = exception.bstrDescription ? ": " + BstrToUtf8(exception.bstrDescription) : "";
        Report(extension.progId, hr, "the callback " + callback + " of " + control.id + " failed" + description);
    }
    FreeException(exception);
    return hr;
}

void Ribbon::Report(const std::string& progId, HRESULT result, std::string text)
{
    reports_.push_back({progId, result, std::move(text)});
}

}  // namespace qbhost
