// Collection: the one shape of the client's collections. Count, and Item taking a 1-based
// index or a name (matched without regard to case against what NameAt gives). A position
// outside the collection, or a name that names nothing, fails as the client fails.
#pragma once

#include <optional>

#include "host/core/host_object.h"

namespace qbhost {

class Collection : public HostObject {
protected:
    Collection(std::shared_ptr<Session> session, std::string kind);

    virtual std::size_t Size() const = 0;
    // The element at a 0-based position below Size().
    virtual qbwin::Variant At(std::size_t position) = 0;
    // What the element is found by when Item is given a name; empty for no name.
    virtual std::string NameAt(std::size_t position) const = 0;

    // The 0-based position that an index or a name gives, or nothing (then failure is set).
    std::optional<std::size_t> Position(qbwin::DispatchCall& call, const qbwin::Variant& key,
                                        qbwin::HRESULT& failure) const;
};

}  // namespace qbhost
