// The explorer's panes and the Outlook bar in them: groups of shortcuts to folders or to
// other targets, kept in the mailbox so that they outlast the process as in the client.
#include "host/core/collection.h"
#include "host/outlook/explorer.h"
#include "host/outlook/folders.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);

// Where Add puts a new element: a 1-based index up to one past the end; left out, the end.
std::optional<std::size_t> InsertPosition(const Variant& index, std::size_t size)
{
    const LONG n = NumberOf(index, static_cast<LONG>(size + 1));
    if (n < 1 || static_cast<std::size_t>(n) > size + 1)
        return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

GroupRecord* FindGroup(Session& session, std::string_view name)
{
    for (GroupRecord& group : session.Store().OutlookBar()) {
        if (text::EqualsNoCase(group.name, name))
            return &group;
    }
    return nullptr;
}

HRESULT Saved(DispatchCall& call, Session& session)
{
    const HRESULT hr = session.Store().Save();
    return FAILED(hr) ? DispatchObject::Raise(call, "Microsoft Outlook", "The Outlook bar could not be saved.", hr) : S_OK;
}

class Shortcut final : public HostObject {
public:
    Shortcut(std::shared_ptr<Session> session, std::string group, std::string name)
        : HostObject(std::move(session), "OutlookBarShortcut"), group_(std::move(group)), name_(std::move(name))
    {
        Get("Name", [this] { return Variant::String(name_); });
        Member({"Target", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) {
                    ShortcutRecord* s = Find();
                    if (!s)
                        return Gone(call);
                    call.result = s->folderTarget ? ObjectValue(ComPtr<IDispatch>(new Folder(session_, s->target)))
                                                  : Variant::String(s->target);
                    return S_OK;
                }});
        Method("SetIcon", {VT_BSTR}, 0, [this](DispatchCall& call) {
            ShortcutRecord* s = Find();
            if (!s)
                return Gone(call);
            s->icon = BstrToUtf8(call.args[0].Get().bstrVal);
            return Saved(call, *session_);
        });
    }

private:
    ShortcutRecord* Find() const
    {
        GroupRecord* group = FindGroup(*session_, group_);
        if (!group)
            return nullptr;
        for (ShortcutRecord& s : group->shortcuts) {
            if (text::EqualsNoCase(s.name, name_))
                return &s;
        }
        return nullptr;
    }
    static HRESULT Gone(DispatchCall& call) { return Fail(call, "The shortcut has been removed.", kNotFound); }

    std::string group_, name_;
};

class Shortcuts final : public Collection {
public:
    Shortcuts(std::shared_ptr<Session> session, std::string group)
        : Collection(std::move(session), "OutlookBarShortcuts"), group_(std::move(group))
    {
        // Add(Target, Name, Index): a folder of ours or any text.
        Method("Add", {VT_VARIANT, VT_BSTR, VT_VARIANT}, 1, [this](DispatchCall& call) {
            GroupRecord* group = Group();
            const auto at = group ? InsertPosition(call.args[2], group->shortcuts.size()) : std::nullopt;
            if (!at)
                return Fail(call, "The shortcut cannot be added there.", E_INVALIDARG);
            ShortcutRecord shortcut{BstrToUtf8(call.args[1].Get().bstrVal), {}, false, {}};
            if (const Folder* folder = From<Folder>(call.args[0].Get())) {
                shortcut.target = folder->Name();
                shortcut.folderTarget = true;
            } else {
                shortcut.target = TextOf(call.args[0]);
            }
            group->shortcuts.insert(group->shortcuts.begin() + static_cast<std::ptrdiff_t>(*at), shortcut);
            if (const HRESULT hr = Saved(call, *session_); FAILED(hr))
                return hr;
            call.result = ObjectValue(ComPtr<IDispatch>(new Shortcut(session_, group_, shortcut.name)));
            return S_OK;
        });
        Method("Remove", {VT_VARIANT}, 0, [this](DispatchCall& call) {
            HRESULT failure = S_OK;
            const auto position = Position(call, call.args[0], failure);
            if (!position)
                return failure;
            Group()->shortcuts.erase(Group()->shortcuts.begin() + static_cast<std::ptrdiff_t>(*position));
            return Saved(call, *session_);
        });
    }

private:
    GroupRecord* Group() const { return FindGroup(*session_, group_); }
    std::size_t Size() const override { return Group() ? Group()->shortcuts.size() : 0; }
    Variant At(std::size_t i) override
    {
        return ObjectValue(ComPtr<IDispatch>(new Shortcut(session_, group_, Group()->shortcuts[i].name)));
    }
    std::string NameAt(std::size_t i) const override { return Group()->shortcuts[i].name; }

    std::string group_;
};

class Group final : public HostObject {
public:
    Group(std::shared_ptr<Session> session, std::string name)
        : HostObject(std::move(session), "OutlookBarGroup"), name_(std::move(name))
    {
        Get("Name", [this] { return Variant::String(name_); });
        Property(
            "ViewType", VT_I4, [this] { return Variant::I4(Find() ? Find()->viewType : 0); },
            [this](DispatchCall& call, const Variant& value) {
                GroupRecord* group = Find();
                if (!group)
                    return Fail(call, "The group has been removed.", kNotFound);
                group->viewType = value.Get().lVal;
                return Saved(call, *session_);
            });
        Get("Shortcuts", [this] { return ObjectValue(ComPtr<IDispatch>(new Shortcuts(session_, name_))); });
    }

private:
    GroupRecord* Find() const { return FindGroup(*session_, name_); }

    std::string name_;
};

class Groups final : public Collection {
public:
    explicit Groups(std::shared_ptr<Session> session) : Collection(std::move(session), "OutlookBarGroups")
    {
        Method("Add", {VT_BSTR, VT_VARIANT}, 1, [this](DispatchCall& call) {
            auto& groups = session_->Store().OutlookBar();
            const std::string name = BstrToUtf8(call.args[0].Get().bstrVal);
            const auto at = InsertPosition(call.args[1], groups.size());
            if (!at || name.empty() || FindGroup(*session_, name))
                return Fail(call, "The group cannot be added.", E_INVALIDARG);
            groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(*at), GroupRecord{name, 0, {}});
            if (const HRESULT hr = Saved(call, *session_); FAILED(hr))
                return hr;
            call.result = ObjectValue(ComPtr<IDispatch>(new Group(session_, name)));
            return S_OK;
        });
        Method("Remove", {VT_VARIANT}, 0, [this](DispatchCall& call) {
            HRESULT failure = S_OK;
            const auto position = Position(call, call.args[0], failure);
            if (!position)
                return failure;
            auto& groups = session_->Store().OutlookBar();
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(*position));
            return Saved(call, *session_);
        });
    }

private:
    std::size_t Size() const override { return session_->Store().OutlookBar().size(); }
    Variant At(std::size_t i) override
    {
        return ObjectValue(ComPtr<IDispatch>(new Group(session_, session_->Store().OutlookBar()[i].name)));
    }
    std::string NameAt(std::size_t i) const override { return session_->Store().OutlookBar()[i].name; }
};

class Pane final : public HostObject {
public:
    Pane(std::shared_ptr<Session> session, ComPtr<Explorer> explorer)
        : HostObject(std::move(session), "OutlookBarPane"), explorer_(std::move(explorer))
    {
        Get("Name", [] { return Variant::String("OutlookBar"); });
        Property(
            "Visible", VT_BOOL, [this] { return Variant::Bool(explorer_->OutlookBarVisible()); },
            [this](DispatchCall&, const Variant& value) {
                explorer_->SetOutlookBarVisible(value.Get().boolVal != VARIANT_FALSE);
                return S_OK;
            });
        Get("Contents", [this] { return ObjectValue(ComPtr<IDispatch>(new Storage(session_))); });
    }

private:
    class Storage final : public HostObject {
    public:
        explicit Storage(std::shared_ptr<Session> session) : HostObject(std::move(session), "OutlookBarStorage")
        {
            Get("Groups", [this] { return ObjectValue(ComPtr<IDispatch>(new Groups(session_))); });
        }
    };

    ComPtr<Explorer> explorer_;
};

class Panes final : public Collection {
public:
    Panes(std::shared_ptr<Session> session, ComPtr<Explorer> explorer)
        : Collection(std::move(session), "Panes"), explorer_(std::move(explorer))
    {
    }

private:
    std::size_t Size() const override { return 1; }
    Variant At(std::size_t) override { return ObjectValue(ComPtr<IDispatch>(new Pane(session_, explorer_))); }
    std::string NameAt(std::size_t) const override { return "OutlookBar"; }

    ComPtr<Explorer> explorer_;
};

}  // namespace

ComPtr<IDispatch> MakePanes(const std::shared_ptr<Session>& session, Explorer& explorer)
{
    return ComPtr<IDispatch>(new Panes(session, ComPtr<Explorer>(&explorer)));
}

}  // namespace qbhost
