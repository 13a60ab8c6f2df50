/*
 * Gives automation callers a small tree of word processor objects: an application, its documents
 * and one window for each document, with property names bound to lambdas in the constructors.
 * OpenDocument only adds to the list; Activate makes a document the active one and fires the
 * event, and ToggleEnvelope ends in Activate so that listeners hear of the change.
 */
#include "host/word/word_application.h"

#include "host/core/collection.h"
#include "host/core/events.h"
#include "host/office/command_bars.h"

namespace qbhost {

using namespace qbwin;

namespace {

// Copies the caption instead of pointing back at its document, which owns the window; a counted
// reference back would form a cycle.
class WordWindow final : public HostObject {
public:
    WordWindow(std::shared_ptr<Session> session, std::string caption) : HostObject(std::move(session), "Window")
    {
        Get("Caption", [caption] { return Variant::String(caption); });
    }
};

// A snapshot: each read of the application's Documents property builds a new one from a copy of
// the list, so a document opened later is missing from a collection already handed out.
class Documents final : public Collection {
public:
    Documents(std::shared_ptr<Session> session, std::vector<ComPtr<WordDocument>> documents)
        : Collection(std::move(session), "Documents"), documents_(std::move(documents))
    {
    }

private:
    std::size_t Size() const override { return documents_.size(); }
    Variant At(std::size_t i) override { return ObjectValue(documents_[i]); }
    std::string NameAt(std::size_t i) const override { return documents_[i]->Name(); }

    std::vector<ComPtr<WordDocument>> documents_;
};

}  // namespace

// The window is built from session_ and name_ because the parameters have been moved from by then;
// name_ must therefore be declared before window_.
WordDocument::WordDocument(std::shared_ptr<Session> session, std::string name, bool envelopeVisible)
    : HostObject(std::move(session), "Document"), name_(std::move(name)), envelopeVisible_(envelopeVisible),
      window_(new WordWindow(session_, name_))
{
    Get("Name", [this] { return Variant::String(name_); });
    Property("EnvelopeVisible", VT_BOOL, [this] { return Variant::Bool(envelopeVisible_); },
             Assign(envelopeVisible_));
    Get("ActiveWindow", [this] { return ObjectValue(window_.Get()); });
}

WordApplication::WordApplication(std::shared_ptr<Session> session)
    : HostObject(std::move(session), "Word.Application"), bars_(new CommandBars(session_))
{
    OfferEvents({IID_WordApplicationEvents2});
    Get("Name", [] { return Variant::String("Microsoft Word"); });
    Get("Documents", [this] { return ObjectValue(ComPtr<IDispatch>(new Documents(session_, documents_))); });
    Get("ActiveDocument", [this] { return ObjectValue(active_); });
    Get("CommandBars", [this] { return ObjectValue(bars_); });
}

ComPtr<WordDocument> WordApplication::OpenDocument(std::string name, bool envelopeVisible)
{
    // The new document is not made active; ActiveDocument changes only through Activate.
    documents_.emplace_back(new WordDocument(session_, std::move(name), envelopeVisible));
    return documents_.back();
}

void WordApplication::Activate(WordDocument& document)
{
    // Set before the event fires, so a handler that reads ActiveDocument gets the document it is
    // being told about. The event fires even if that document was active already, which
    // ToggleEnvelope relies on.
    active_ = ComPtr<WordDocument>(&document);
    Fire(IID_WordApplicationEvents2, kWindowActivate, {ObjectValue(active_), ObjectValue(document.Window())});
}

void WordApplication::ToggleEnvelope(WordDocument& document)
{
    // Event handlers run inside Activate and may drop other references, so this one keeps the
    // document alive until the call ends.
    const ComPtr<WordDocument> keep(&document);
    document.SetEnvelopeVisible(!document.EnvelopeVisible());
    Activate(document);
}

}  // namespace qbhost
