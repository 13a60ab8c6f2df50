// The inspectors sink: every new window on a mail being composed gets a record of its own
// (the window, its mail, the mail's close sink and, where the ribbon is not in use, a command
// bar with the send button). A record goes when its window closes, so a closed window's mail,
// bar and button are let go at once; the rest go when the sink is detached at shut-down.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "CmdBar.h"
#include "EventHandler.h"
#include "qbwin/com_ptr.h"

class CInspectorsEvents;
class CItemEvents;

class CInspectorContext {
public:
    CInspectorContext(CInspectorsEvents& owner, qbwin::IDispatch* inspector, qbwin::IDispatch* item);
    // Detaches and releases the item sink, deletes the bar (the Office bar and its buttons
    // with it) and releases the window and the mail.
    ~CInspectorContext();
    CInspectorContext(const CInspectorContext&) = delete;
    CInspectorContext& operator=(const CInspectorContext&) = delete;

    // Disconnects the item sink and every button's click sink; nothing is deleted.
    void DetachAll();
    // The window closed: the owner lets this record go.
    void WindowClosed();

    qbwin::IDispatch* Inspector() const { return m_pInspector.Get(); }
    qbwin::IDispatch* Item() const { return m_pItem.Get(); }
    CItemEvents* ItemSink() const { return m_pItemEvents; }
    void SetItemSink(CItemEvents* sink) { m_pItemEvents = sink; }
    std::unique_ptr<CCmdBar>& Bar() { return m_pCmdBar; }

private:
    CInspectorsEvents& m_owner;
    qbwin::ComPtr<qbwin::IDispatch> m_pInspector;
    qbwin::ComPtr<qbwin::IDispatch> m_pItem;
    CItemEvents* m_pItemEvents = nullptr;  // the reference taken at its creation
    std::unique_ptr<CCmdBar> m_pCmdBar;
};

class CInspectorsEvents : public CEventHandler {
public:
    CInspectorsEvents();
    ~CInspectorsEvents() override;

    qbwin::HRESULT Attach(qbwin::IUnknown* inspectors) override;
    // Deletes every record first, then disconnects.
    void Detach() override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    // A task item opened in a window.
    virtual qbwin::HRESULT OnTaskInspector(qbwin::IDispatch* inspector, qbwin::IDispatch* item) = 0;

    void AttachItemEvents(CInspectorContext& context);
    qbwin::HRESULT AddSendBar(CInspectorContext& context);
    // Removes and deletes the record of a closed window.
    void ReleaseContext(CInspectorContext* context);

    // Newest first.
    const std::list<std::unique_ptr<CInspectorContext>>& Contexts() const { return m_contexts; }

private:
    void OnNewInspector(qbwin::IDispatch* inspector);
    // Whether an open window's record shares the Office bar (a mail edited in the word
    // processor puts every window's buttons on one bar).
    bool BarInUse(const CCmdBar& bar, const CInspectorContext* except) const;

    std::list<std::unique_ptr<CInspectorContext>> m_contexts;
    // Bars of closed windows that open windows still show; deleted with the last records.
    std::vector<std::unique_ptr<CCmdBar>> m_sharedBars;
    unsigned m_nNextTag = 0;
};

class CMyInspectorsEvents : public CInspectorsEvents {
public:
    // Nothing is done for task windows.
    qbwin::HRESULT OnTaskInspector(qbwin::IDispatch* inspector, qbwin::IDispatch* item) override;
};
