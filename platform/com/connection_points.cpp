// Connection points: a container sub-object and one point per event interface, all
// counting on the owner.
#include "qbwin/connection_points.h"

#include "qbwin/com_ptr.h"

namespace qbwin {

class ConnectionPoints::Point final : public IConnectionPoint {
public:
    Point(IUnknown& owner, IConnectionPointContainer& container, const IID& iid)
        : owner_(owner), container_(container), iid_(iid)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }

    HRESULT GetConnectionInterface(IID* out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid_;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out)
            return E_POINTER;
        container_.AddRef();
        *out = &container_;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        IDispatch* dispatch = nullptr;
        // The event interface is a dispinterface, so the pointer answered for it is an IDispatch.
        if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
        *cookie = nextCookie_++;
        sinks_.push_back({*cookie, ComPtr<IDispatch>::Attach(dispatch)});
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                // Released last: the sink's going may re-enter this point.
                const ComPtr<IDispatch> gone = std::move(it->dispatch);
                sinks_.erase(it);
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT EnumConnections(IEnumConnections** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    const IID& Iid() const { return iid_; }
    std::size_t SinkCount() const { return sinks_.size(); }

    HRESULT Fire(DISPID id, const std::vector<Variant>& args)
    {
        // A sink may drop the last reference to the source while it handles the event.
        const ComPtr<IUnknown> keepOwner(&owner_);
        std::vector<ComPtr<IDispatch>> targets;
        for (const Sink& sink : sinks_)
            targets.emplace_back(sink.dispatch);
        // The arguments are lent to each sink, last first, as automation passes them.
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            reversed.push_back(it->Get());
        HRESULT first = S_OK;
        for (const ComPtr<IDispatch>& target : targets) {
            DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
            Variant result;
            const HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                              result.Put(), nullptr, nullptr);
            if (FAILED(hr) && SUCCEEDED(first))
                first = hr;
        }
        return first;
    }

private:
    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> dispatch;
    };

    IUnknown& owner_;
    IConnectionPointContainer& container_;
    IID iid_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
};

class ConnectionPoints::Hub final : public IConnectionPointContainer {
public:
    Hub(IUnknown& owner, std::initializer_list<IID> iids) : owner_(owner)
    {
        for (const IID& iid : iids)
            points_.push_back(std::make_unique<Point>(owner, *this, iid));
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IConnectionPointContainer) {
            *out = static_cast<IConnectionPointContainer*>(this);
            AddRef();
            return S_OK;
        }
        // Everything else is the owner's to answer, IUnknown included (one identity).
        return owner_.QueryInterface(iid, out);
    }
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        Point* point = Find(iid);
        if (!point)
            return CONNECT_E_NOCONNECTION;
        point->AddRef();
        *out = point;
        return S_OK;
    }

    Point* Find(REFIID iid) const
    {
        for (const auto& point : points_) {
            if (point->Iid() == iid)
                return point.get();
        }
        return nullptr;
    }

private:
    IUnknown& owner_;
    std::vector<std::unique_ptr<Point>> points_;
};

ConnectionPoints::ConnectionPoints(IUnknown& owner, std::initializer_list<IID> eventIids)
    : hub_(std::make_unique<Hub>(owner, eventIids))
{
}

ConnectionPoints::~ConnectionPoints() = default;

IConnectionPointContainer* ConnectionPoints::Container() { return hub_.get(); }

HRESULT ConnectionPoints::Fire(REFIID eventIid, DISPID id, const std::vector<Variant>& args)
{
    Point* point = hub_->Find(eventIid);
    return point ? point->Fire(id, args) : CONNECT_E_NOCONNECTION;
}

std::size_t ConnectionPoints::SinkCount(REFIID eventIid) const
{
    const Point* point = hub_->Find(eventIid);
    return point ? point->SinkCount() : 0;
}

}  // namespace qbwin
