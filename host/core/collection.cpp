#include "host/core/collection.h"

#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);  // the store's "not found"

}  // namespace

Collection::Collection(std::shared_ptr<Session> session, std::string kind)
    : HostObject(std::move(session), std::move(kind))
{
    Get("Count", [this] { return Variant::I4(static_cast<LONG>(Size())); });
    Method("Item", {VT_VARIANT}, 0, [this](DispatchCall& call) {
        HRESULT failure = S_OK;
        const auto position = Position(call, call.args[0], failure);
        if (!position)
            return failure;
        call.result = At(*position);
        return S_OK;
    });
}

std::optional<std::size_t> Collection::Position(DispatchCall& call, const Variant& key, HRESULT& failure) const
{
    Variant plain;
    VariantCopyInd(plain.Put(), &key.Get());
    if (plain.Type() == VT_BSTR) {
        const std::string name = BstrToUtf8(plain.Get().bstrVal);
        for (std::size_t i = 0; i < Size(); ++i) {
            if (text::EqualsNoCase(NameAt(i), name) && !name.empty())
                return i;
        }
        failure = Fail(call, "The object could not be found.", kNotFound);
        return std::nullopt;
    }
    Variant index;
    if (FAILED(VariantChangeType(index.Put(), &plain.Get(), 0, VT_I4))) {
        failure = DISP_E_TYPEMISMATCH;
        return std::nullopt;
    }
    const LONG n = index.Get().lVal;
    if (n < 1 || static_cast<std::size_t>(n) > Size()) {
        failure = Fail(call, "Array index out of bounds.", DISP_E_BADINDEX);
        return std::nullopt;
    }
    return static_cast<std::size_t>(n - 1);
}

}  // namespace qbhost
