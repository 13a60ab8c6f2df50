// The word processor as the add-in meets it when it edits mail: an Application with
// documents, each with its envelope, command bars, and the WindowActivate event.
#pragma once

#include "host/core/host_object.h"

namespace qbhost {

class CommandBars;

class WordDocument final : public HostObject {
public:
    WordDocument(std::shared_ptr<Session> session, std::string name, bool envelopeVisible);

    const std::string& Name() const { return name_; }
    bool EnvelopeVisible() const { return envelopeVisible_; }
    void SetEnvelopeVisible(bool visible) { envelopeVisible_ = visible; }
    qbwin::IDispatch* Window() const { return window_.Get(); }

private:
    std::string name_;
    bool envelopeVisible_;
    qbwin::ComPtr<qbwin::IDispatch> window_;
};

class WordApplication final : public HostObject {
public:
    explicit WordApplication(std::shared_ptr<Session> session);

    qbwin::ComPtr<WordDocument> OpenDocument(std::string name, bool envelopeVisible);
    // A person brings the document's window to the front: WindowActivate(Doc, Wn).
    void Activate(WordDocument& document);
    // A person shows or hides the mail envelope from the document's window, which brings that
    // window to the front: WindowActivate(Doc, Wn) follows.
    void ToggleEnvelope(WordDocument& document);
    CommandBars& Bars() const { return *bars_; }

private:
    std::vector<qbwin::ComPtr<WordDocument>> documents_;
    qbwin::ComPtr<WordDocument> active_;
    qbwin::ComPtr<CommandBars> bars_;
};

}  // namespace qbhost
