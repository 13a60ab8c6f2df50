// The gateway object. IDispatch is answered honestly but serves no member by name: the
// system calls the interface through its slots only.
#pragma once

#include <atomic>

#include "gateway/IGateway.h"

namespace samplegw {

class GatewayObject final : public IGateway {
public:
    GatewayObject();
    GatewayObject(const GatewayObject&) = delete;
    GatewayObject& operator=(const GatewayObject&) = delete;

    qbwin::HRESULT QueryInterface(qbwin::REFIID iid, void** out) override;
    qbwin::ULONG AddRef() override;
    qbwin::ULONG Release() override;

    qbwin::HRESULT GetTypeInfoCount(qbwin::UINT* count) override;
    qbwin::HRESULT GetTypeInfo(qbwin::UINT index, qbwin::LCID locale, qbwin::ITypeInfo** out) override;
    qbwin::HRESULT GetIDsOfNames(qbwin::REFIID iid, qbwin::LPOLESTR* names, qbwin::UINT count, qbwin::LCID locale,
                                 qbwin::DISPID* ids) override;
    qbwin::HRESULT Invoke(qbwin::DISPID member, qbwin::REFIID iid, qbwin::LCID locale, qbwin::WORD flags,
                          qbwin::DISPPARAMS* params, qbwin::VARIANT* result, qbwin::EXCEPINFO* exception,
                          qbwin::UINT* argError) override;

    qbwin::HRESULT GetName(qbwin::BSTR* name) override;
    qbwin::HRESULT Reserved() override;
    qbwin::HRESULT SendDocs(qbwin::BSTR notice, qbwin::BSTR* reply) override;

private:
    ~GatewayObject();

    std::atomic<qbwin::ULONG> refs_{0};
};

}  // namespace samplegw
