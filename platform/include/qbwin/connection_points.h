// ConnectionPoints: the event-source side of an object, one connection point per event
// interface behind one IConnectionPointContainer. The object keeps it as a member and
// hands out Container() from its QueryInterface; the container and the points count their
// references on the object itself, so they live exactly as long as it does.
//
// Advise asks the sink for the point's event interface (CONNECT_E_CANNOTCONNECT when it
// has none) and holds that reference until Unadvise; cookies start at 1 and are never
// reused by one point. Event interfaces are dispinterfaces: Fire calls IDispatch::Invoke
// (DISPATCH_METHOD) on each sink with the arguments given in natural order.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "qbwin/com.h"

namespace qbwin {

class ConnectionPoints {
public:
    ConnectionPoints(IUnknown& owner, std::initializer_list<IID> eventIids);
    ~ConnectionPoints();
    ConnectionPoints(const ConnectionPoints&) = delete;
    ConnectionPoints& operator=(const ConnectionPoints&) = delete;

    // Not AddRef'd: for the owner's QueryInterface.
    IConnectionPointContainer* Container();

    // Every sink connected when the call starts is called, also when one fails or another
    // is unadvised meanwhile. The first sink's failure, else S_OK; CONNECT_E_NOCONNECTION
    // for an interface without a point.
    HRESULT Fire(REFIID eventIid, DISPID id, const std::vector<Variant>& args = {});
    std::size_t SinkCount(REFIID eventIid) const;

    class Point;
    class Hub;

private:
    std::unique_ptr<Hub> hub_;
};

}  // namespace qbwin
