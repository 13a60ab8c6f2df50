// The identifiers the headers declare, defined once for every library (see guid.h).
#include "qbwin/com.h"
#include "qbwin/ole_control.h"
#include "qbwin/stream.h"

namespace qbwin {

namespace {

// The platform's own interfaces and classes: {xxxxxxxx-0000-0000-C000-000000000046}.
constexpr GUID OleGuid(std::uint32_t data1) { return {data1, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

// The connection point interfaces: {B196B28x-BAB4-101A-B69C-00AA00341D07}.
constexpr GUID ConnectionGuid(std::uint32_t data1)
{
    return {data1, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
}

}  // namespace

const GUID GUID_NULL{};
const IID IID_NULL{};
const CLSID CLSID_NULL{};

const IID IID_IUnknown = OleGuid(0x00000000);
const IID IID_IClassFactory = OleGuid(0x00000001);
const IID IID_IStream = OleGuid(0x0000000C);
const IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IDispatch = OleGuid(0x00020400);
const IID IID_IEnumGUID = OleGuid(0x0002E000);
const IID IID_IEnumCLSID = OleGuid(0x0002E000);
const IID IID_IEnumCATEGORYINFO = OleGuid(0x0002E011);
const IID IID_ICatInformation = OleGuid(0x0002E013);
const CLSID CLSID_StdComponentCategoriesMgr = OleGuid(0x0002E005);
const IID IID_IConnectionPointContainer = ConnectionGuid(0xB196B284);
const IID IID_IEnumConnectionPoints = ConnectionGuid(0xB196B285);
const IID IID_IConnectionPoint = ConnectionGuid(0xB196B286);
const IID IID_IEnumConnections = ConnectionGuid(0xB196B287);
const IID IID_IOleClientSite = OleGuid(0x00000118);
const IID IID_IOleObject = OleGuid(0x00000112);
const IID IID_IOleWindow = OleGuid(0x00000114);
const IID IID_IOleInPlaceObject = OleGuid(0x00000113);
const IID IID_IOleControl = ConnectionGuid(0xB196B288);

}  // namespace qbwin
