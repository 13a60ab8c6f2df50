// The suite's command bars: a window's CommandBars collection, its bars, their controls and
// the buttons with their Click event. A bar added as temporary lives as long as its window;
// nothing here is stored. A button keeps the Picture and Mask given to it as they are, and
// PasteFace takes its face from the clipboard ("Toolbar Button Face", else CF_DIB, with
// "Toolbar Button Mask" when there is one); Face() shows either as pixels.
#pragma once

#include <optional>

#include "host/core/collection.h"
#include "host/office/button_face.h"

namespace qbhost {

class CommandBar;
class CommandBarButton;

class CommandBars final : public Collection {
public:
    explicit CommandBars(std::shared_ptr<Session> session);
    ~CommandBars() override;

    // The bar of that name, or null.
    CommandBar* Find(std::string_view name) const;
    const std::vector<qbwin::ComPtr<CommandBar>>& All() const { return bars_; }
    qbwin::ComPtr<CommandBar> AddBar(std::string name, bool temporary);
    void Remove(CommandBar& bar);

private:
    std::size_t Size() const override { return bars_.size(); }
    qbwin::Variant At(std::size_t i) override;
    std::string NameAt(std::size_t i) const override;

    std::vector<qbwin::ComPtr<CommandBar>> bars_;
};

class CommandBar final : public HostObject {
public:
    CommandBar(std::shared_ptr<Session> session, CommandBars* owner, std::string name, bool temporary);
    ~CommandBar() override;

    const std::string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    bool Enabled() const { return enabled_; }
    qbwin::LONG Top() const { return top_; }
    qbwin::LONG Left() const { return left_; }
    qbwin::LONG Position() const { return position_; }
    qbwin::LONG RowIndex() const { return rowIndex_; }
    bool Deleted() const { return owner_ == nullptr; }
    const std::vector<qbwin::ComPtr<CommandBarButton>>& Buttons() const { return buttons_; }
    // The button of that caption, or null.
    CommandBarButton* Button(std::string_view caption) const;
    qbwin::ComPtr<CommandBarButton> AddButton();
    void Remove(CommandBarButton& button);
    void SetPosition(qbwin::LONG position) { position_ = position; }
    void Orphan() { owner_ = nullptr; }

private:
    CommandBars* owner_;  // not owned; null once the bar is deleted
    std::string name_;
    bool temporary_;
    bool visible_ = false;
    bool enabled_ = true;
    qbwin::LONG top_ = 0, left_ = 0, position_ = 1, rowIndex_ = 0;
    std::vector<qbwin::ComPtr<CommandBarButton>> buttons_;
};

class CommandBarButton final : public HostObject {
public:
    CommandBarButton(std::shared_ptr<Session> session, CommandBar* bar);

    const std::string& Caption() const { return caption_; }
    const std::string& Tag() const { return tag_; }
    qbwin::LONG Style() const { return style_; }
    bool Visible() const { return visible_; }
    bool Enabled() const { return enabled_; }
    const qbwin::Variant& Picture() const { return picture_; }
    const qbwin::Variant& Mask() const { return mask_; }
    // The face last given: pasted, or read now through the Picture's (and Mask's) bitmap.
    // Nothing when the button has none, or its Picture is no bitmap picture.
    std::optional<ButtonFace> Face() const;
    // A person's click: Click(Ctrl, CancelDefault) to every sink; the CancelDefault they left.
    bool Click();
    void Orphan() { bar_ = nullptr; }

private:
    qbwin::HRESULT PasteFace(qbwin::DispatchCall& call);

    CommandBar* bar_;  // not owned; null once the button is deleted
    std::string caption_, tag_, tooltip_;
    qbwin::LONG style_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    qbwin::Variant picture_, mask_;
    std::optional<ButtonFace> pasted_;
};

}  // namespace qbhost
