// Events reach connected sinks synchronously with the interfaces and DISPIDs of the client:
// new windows, an item's Close, folder switches and selections, the Options pages, a
// button's Click and the word processor's window activation; any DISPID can be fired.
#include "support/host/host_fixture.h"

#include <functional>

#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "host/word/word_application.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;

// A sink of one event interface that keeps every call and answers only the DISPIDs it
// handles, as a sink built from a table does; it may set the first by-reference Boolean.
class Sink final : public DispatchObject {
public:
    Sink(const IID& iid, std::vector<DISPID> handled) : handled_(std::move(handled)) { AnswerAs(iid); }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        std::vector<Variant> args;
        for (UINT i = params->cArgs; i-- > 0;)
            args.push_back(Variant::Copy(params->rgvarg[i]));
        calls.push_back({id, std::move(args)});
        if (std::find(handled_.begin(), handled_.end(), id) == handled_.end())
            return DISP_E_MEMBERNOTFOUND;
        if (react)
            react(calls.back().args);
        for (UINT i = 0; i < params->cArgs && cancel; ++i) {
            if (params->rgvarg[i].vt == (VT_BOOL | VT_BYREF))
                *params->rgvarg[i].pboolVal = VARIANT_TRUE;
        }
        return S_OK;
    }

    struct Call {
        DISPID id;
        std::vector<Variant> args;
    };
    std::vector<Call> calls;
    bool cancel = false;
    std::function<void(const std::vector<Variant>& args)> react;

private:
    std::vector<DISPID> handled_;
};

// Advises the sink on the source's point for iid, and unadvises when it goes.
class Connection {
public:
    Connection(IDispatch* source, const IID& iid, IUnknown* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(iid, point_.Put()), S_OK);
        EXPECT_EQ(point_->Advise(sink, &cookie_), S_OK);
    }
    ~Connection() { point_->Unadvise(cookie_); }

private:
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

class Events : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }
};

TEST_F(Events, ANewWindowIsAnnouncedAndItsItemHearsItsClose)
{
    const ComPtr<Sink> windows(new Sink(IID_InspectorsEvents, {kNewInspector}));
    const ComPtr<IDispatch> inspectors = Object(App(), "Inspectors");
    const Connection toWindows(inspectors.Get(), IID_InspectorsEvents, windows.Get());

    const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    ASSERT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
    ASSERT_EQ(windows->calls.size(), 1u);
    EXPECT_EQ(windows->calls[0].id, kNewInspector);
    const ComPtr<IDispatch> shown = Object(windows->calls[0].args[0].Get().pdispVal, "CurrentItem");
    EXPECT_EQ(shown.Get(), mail.Get()) << "every path to an item gives the same object";
    EXPECT_EQ(Object(App(), "ActiveInspector").Get(), windows->calls[0].args[0].Get().pdispVal);

    const ComPtr<Sink> item(new Sink(IID_ItemEvents, {kItemClose}));
    {
        const Connection toItem(mail.Get(), IID_ItemEvents, item.Get());
        item->cancel = true;
        ASSERT_EQ(Invoke(mail.Get(), "Close", kMethod, {I4(1)}), S_OK);
        EXPECT_EQ(host_->App().AllInspectors().Windows().size(), 1u) << "a sink kept the window open";
        item->cancel = false;
        ASSERT_EQ(Invoke(mail.Get(), "Close", kMethod, {I4(1)}), S_OK);
        EXPECT_TRUE(host_->App().AllInspectors().Windows().empty());
        ASSERT_EQ(item->calls.size(), 2u);
        EXPECT_EQ(item->calls[1].id, kItemClose);
        EXPECT_EQ(item->calls[1].args[0].Type(), VT_BOOL | VT_BYREF);
    }
    windows->calls.clear();
}

TEST_F(Events, FolderSwitchesCanBeRefusedAndTellTheSelection)
{
    Explorer& explorer = *host_->App().ActiveExplorer();
    const ComPtr<Sink> sink(new Sink(IID_ExplorerEvents, {kBeforeFolderSwitch, kSelectionChange}));
    const Connection connection(&explorer, IID_ExplorerEvents, sink.Get());

    sink->cancel = true;
    EXPECT_FALSE(explorer.SwitchTo("Tasks"));
    EXPECT_EQ(explorer.CurrentFolder(), "Inbox");
    sink->cancel = false;
    EXPECT_TRUE(explorer.SwitchTo("Tasks"));
    // Every event of the interface is fired, also FolderSwitch, which this sink does not handle.
    std::vector<DISPID> ids;
    for (const auto& call : sink->calls)
        ids.push_back(call.id);
    EXPECT_EQ(ids, (std::vector<DISPID>{kBeforeFolderSwitch, kBeforeFolderSwitch, kFolderSwitch, kSelectionChange}));
    EXPECT_EQ(Number(Get(sink->calls[1].args[0].Get().pdispVal, "DefaultItemType")), 3);
    EXPECT_EQ(Number(Get(Object(Object(&explorer, "CurrentFolder").Get(), "Items").Get(), "Count")), 1);

    explorer.Select({host_->session().Store().DefaultFolder(kFolderTasks)->items[0]});
    EXPECT_EQ(sink->calls.back().id, kSelectionChange);
    EXPECT_EQ(Number(Get(Object(&explorer, "Selection").Get(), "Count")), 1);
    sink->calls.clear();
}

TEST_F(Events, OptionsPagesAddHandsOverThePagesCollection)
{
    const ComPtr<Sink> sink(new Sink(IID_ApplicationEvents, {kOptionsPagesAdd}));
    sink->react = [](const std::vector<Variant>& args) {
        ComPtr<IDispatch> pages;
        EXPECT_EQ(args[0].Get().pdispVal->QueryInterface(IID_PropertyPages, pages.PutVoid()), S_OK);
        EXPECT_EQ(Invoke(pages.Get(), "Add", kMethod, {Str("Quillprefs.PropPage"), Str("Quillbrook")}), S_OK);
    };
    const Connection connection(App(), IID_ApplicationEvents, sink.Get());
    EXPECT_EQ(host_->App().OptionsPagesAdd(),
              (std::vector<std::pair<std::string, std::string>>{{"Quillprefs.PropPage", "Quillbrook"}}));
}

TEST_F(Events, AButtonsClickCarriesTheControlAndCancelDefault)
{
    CommandBars& bars = host_->App().ActiveExplorer()->Bars();
    const ComPtr<CommandBarButton> button = bars.AddBar("Quillbrook", true)->AddButton();
    ASSERT_EQ(Put(button.Get(), "Tag", Str("qb0l;")), S_OK);
    const ComPtr<Sink> sink(new Sink(IID_CommandBarButtonEvents, {kClick}));
    {
        const Connection connection(button.Get(), IID_CommandBarButtonEvents, sink.Get());
        EXPECT_FALSE(button->Click());
        sink->cancel = true;
        EXPECT_TRUE(button->Click());
    }
    EXPECT_FALSE(button->Click()) << "no sink after Unadvise";
    ASSERT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(sink->calls[0].id, kClick);
    EXPECT_EQ(Text(Get(sink->calls[0].args[0].Get().pdispVal, "Tag")), "qb0l;");
    EXPECT_EQ(sink->calls[0].args[1].Type(), VT_BOOL | VT_BYREF);
    sink->calls.clear();
}

TEST_F(Events, TheWordProcessorTellsOfAnActivatedWindow)
{
    WordApplication& word = host_->Word();
    const ComPtr<Sink> sink(new Sink(IID_WordApplicationEvents2, {kWindowActivate}));
    const Connection connection(&word, IID_WordApplicationEvents2, sink.Get());
    const ComPtr<WordDocument> document = word.OpenDocument("Mail 1", false);
    word.Activate(*document);
    ASSERT_EQ(sink->calls.size(), 1u);
    ASSERT_EQ(sink->calls[0].args.size(), 2u);
    EXPECT_EQ(Text(Get(sink->calls[0].args[0].Get().pdispVal, "EnvelopeVisible")), "False");
    EXPECT_EQ(Text(Get(sink->calls[0].args[1].Get().pdispVal, "Caption")), "Mail 1");
    EXPECT_EQ(Text(Get(&word, "Name")), "Microsoft Word");
    EXPECT_EQ(Object(&word, "ActiveDocument").Get(), document.Get());
    sink->calls.clear();
}

TEST_F(Events, AnyEventCanBeFiredAndUnhandledOnesAreTheSinksBusiness)
{
    const ComPtr<Sink> sink(new Sink(IID_ApplicationEvents, {kOptionsPagesAdd}));
    const Connection connection(App(), IID_ApplicationEvents, sink.Get());
    EXPECT_EQ(host_->App().Fire(IID_ApplicationEvents, 0x7777, {I4(5)}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(host_->App().Fire(IID_ExplorerEvents, kSelectionChange), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].id, 0x7777);
    EXPECT_EQ(Number(sink->calls[0].args[0]), 5);
}

}  // namespace
}  // namespace hosttest
