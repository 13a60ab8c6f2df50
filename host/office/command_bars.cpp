#include "host/office/command_bars.h"

#include "host/core/events.h"
#include "qbwin/clipboard.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr LONG kControlButton = 1;

}  // namespace

CommandBars::CommandBars(std::shared_ptr<Session> session) : Collection(std::move(session), "CommandBars")
{
    // Add(Name, Position, MenuBar, Temporary)
    Method("Add", {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT}, 4, [this](DispatchCall& call) {
        const std::string name = IsMissing(call.args[0]) ? "Custom " + std::to_string(bars_.size() + 1)
                                                         : TextOf(call.args[0]);
        if (Find(name))
            return Fail(call, "Invalid procedure call or argument.", E_INVALIDARG);
        const bool temporary = !IsMissing(call.args[3]) && NumberOf(call.args[3]) != 0;
        const ComPtr<CommandBar> bar = AddBar(name, temporary);
        if (!IsMissing(call.args[1]))
            bar->SetPosition(NumberOf(call.args[1]));
        call.result = ObjectValue(bar);
        return S_OK;
    });
}

CommandBars::~CommandBars()
{
    for (const auto& bar : bars_)
        bar->Orphan();
}

CommandBar* CommandBars::Find(std::string_view name) const
{
    for (const auto& bar : bars_) {
        if (text::EqualsNoCase(bar->Name(), name))
            return bar.Get();
    }
    return nullptr;
}

ComPtr<CommandBar> CommandBars::AddBar(std::string name, bool temporary)
{
    bars_.emplace_back(new CommandBar(session_, this, std::move(name), temporary));
    return bars_.back();
}

void CommandBars::Remove(CommandBar& bar)
{
    const ComPtr<CommandBar> keep(&bar);
    std::erase_if(bars_, [&](const ComPtr<CommandBar>& b) { return b.Get() == &bar; });
    bar.Orphan();
}

Variant CommandBars::At(std::size_t i) { return ObjectValue(bars_[i]); }

std::string CommandBars::NameAt(std::size_t i) const { return bars_[i]->Name(); }

namespace {

class Controls final : public Collection {
public:
    Controls(std::shared_ptr<Session> session, ComPtr<CommandBar> bar)
        : Collection(std::move(session), "CommandBarControls"), bar_(std::move(bar))
    {
        // Add(Type, Id, Parameter, Before, Temporary): buttons only.
        Method("Add", {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT}, 5, [this](DispatchCall& call) {
            if (NumberOf(call.args[0], kControlButton) != kControlButton)
                return Fail(call, "Only buttons can be added here.", E_NOTIMPL);
            if (bar_->Deleted())
                return Fail(call, "The command bar has been deleted.", E_FAIL);
            call.result = ObjectValue(bar_->AddButton());
            return S_OK;
        });
    }

private:
    std::size_t Size() const override { return bar_->Buttons().size(); }
    Variant At(std::size_t i) override { return ObjectValue(bar_->Buttons()[i]); }
    std::string NameAt(std::size_t i) const override { return bar_->Buttons()[i]->Caption(); }

    ComPtr<CommandBar> bar_;
};

}  // namespace

CommandBar::CommandBar(std::shared_ptr<Session> session, CommandBars* owner, std::string name, bool temporary)
    : HostObject(std::move(session), "CommandBar"), owner_(owner), name_(std::move(name)), temporary_(temporary)
{
    Property("Name", VT_BSTR, [this] { return Variant::String(name_); }, Assign(name_));
    Property("Visible", VT_BOOL, [this] { return Variant::Bool(visible_); }, Assign(visible_));
    Property("Enabled", VT_BOOL, [this] { return Variant::Bool(enabled_); }, Assign(enabled_));
    Property("Top", VT_I4, [this] { return Variant::I4(top_); }, Assign(top_));
    Property("Left", VT_I4, [this] { return Variant::I4(left_); }, Assign(left_));
    Property("Position", VT_I4, [this] { return Variant::I4(position_); }, Assign(position_));
    Property("RowIndex", VT_I4, [this] { return Variant::I4(rowIndex_); }, Assign(rowIndex_));
    Get("Temporary", [this] { return Variant::Bool(temporary_); });
    Get("Controls", [this] { return ObjectValue(ComPtr<IDispatch>(new Controls(session_, ComPtr<CommandBar>(this)))); });
    Method("Delete", {}, 0, [this](DispatchCall& call) {
        if (!owner_)
            return Fail(call, "The command bar has been deleted.", E_FAIL);
        owner_->Remove(*this);
        return S_OK;
    });
}

CommandBar::~CommandBar()
{
    for (const auto& button : buttons_)
        button->Orphan();
}

CommandBarButton* CommandBar::Button(std::string_view caption) const
{
    for (const auto& button : buttons_) {
        if (text::EqualsNoCase(button->Caption(), caption))
            return button.Get();
    }
    return nullptr;
}

ComPtr<CommandBarButton> CommandBar::AddButton()
{
    buttons_.emplace_back(new CommandBarButton(session_, this));
    return buttons_.back();
}

void CommandBar::Remove(CommandBarButton& button)
{
    const ComPtr<CommandBarButton> keep(&button);
    std::erase_if(buttons_, [&](const ComPtr<CommandBarButton>& b) { return b.Get() == &button; });
    button.Orphan();
}

CommandBarButton::CommandBarButton(std::shared_ptr<Session> session, CommandBar* bar)
    : HostObject(std::move(session), "CommandBarButton"), bar_(bar)
{
    OfferEvents({IID_CommandBarButtonEvents});
    Get("Type", [] { return Variant::I4(kControlButton); });
    Property("Caption", VT_BSTR, [this] { return Variant::String(caption_); }, Assign(caption_));
    Property("Tag", VT_BSTR, [this] { return Variant::String(tag_); }, Assign(tag_));
    Property("TooltipText", VT_BSTR, [this] { return Variant::String(tooltip_); }, Assign(tooltip_));
    Property("Style", VT_I4, [this] { return Variant::I4(style_); }, Assign(style_));
    Property("Visible", VT_BOOL, [this] { return Variant::Bool(visible_); }, Assign(visible_));
    Property("Enabled", VT_BOOL, [this] { return Variant::Bool(enabled_); }, Assign(enabled_));
    // The picture objects are kept as given and read when the face is looked at; a new one
    // replaces a pasted face.
    for (const auto& entry : {std::pair{"Picture", &picture_}, std::pair{"Mask", &mask_}}) {
        auto* const slot = entry.second;
        Member({entry.first, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, {}, 0,
                [this, slot](DispatchCall& call) {
                    if (call.kind != DISPATCH_PROPERTYGET)
                        pasted_.reset();
                    return Store(call, *slot);
                },
                DISPID_UNKNOWN, VT_DISPATCH});
    }
    Method("PasteFace", {}, 0, [this](DispatchCall& call) { return PasteFace(call); });
    Method("Execute", {}, 0, [this](DispatchCall&) {
        Click();
        return S_OK;
    });
    Method("Delete", {VT_VARIANT}, 1, [this](DispatchCall& call) {
        if (!bar_)
            return Fail(call, "The control has been deleted.", E_FAIL);
        bar_->Remove(*this);
        return S_OK;
    });
}

HRESULT CommandBarButton::PasteFace(DispatchCall& call)
{
    if (!OpenClipboard(HWND{}))
        return Fail(call, "The clipboard cannot be opened.", HRESULT_FROM_WIN32(GetLastError()));
    const auto block = [](std::string_view format) {
        const UINT number = RegisterClipboardFormat(format);
        return number && IsClipboardFormatAvailable(number) ? HGLOBAL(GetClipboardData(number)) : HGLOBAL{};
    };
    HGLOBAL face = block("Toolbar Button Face");
    if (!face && IsClipboardFormatAvailable(CF_DIB))
        face = HGLOBAL(GetClipboardData(CF_DIB));
    std::optional<ButtonFace> pasted = face ? FaceOfPackedDib(face) : std::nullopt;
    if (pasted) {
        if (const HGLOBAL mask = block("Toolbar Button Mask")) {
            if (const std::optional<ButtonFace> bits = FaceOfPackedDib(mask))
                ApplyMask(*pasted, *bits);
        }
    }
    CloseClipboard();
    if (!pasted)
        return Fail(call, "The clipboard holds no picture to paste as the face.", E_FAIL);
    pasted_ = std::move(pasted);
    picture_.Reset();
    mask_.Reset();
    return S_OK;
}

std::optional<ButtonFace> CommandBarButton::Face() const
{
    if (pasted_)
        return pasted_;
    std::optional<ButtonFace> face = FaceOfPicture(picture_.Get());
    if (face) {
        if (const std::optional<ButtonFace> mask = FaceOfPicture(mask_.Get()))
            ApplyMask(*face, *mask);
    }
    return face;
}

bool CommandBarButton::Click()
{
    CancelFlag cancelDefault;
    const ComPtr<CommandBarButton> keep(this);
    Fire(IID_CommandBarButtonEvents, kClick, {ObjectValue(keep), cancelDefault.Ref()});
    return cancelDefault.Set();
}

}  // namespace qbhost
