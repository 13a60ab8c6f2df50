// COM: interfaces, class objects and the in-process class table.
//
// Interfaces are abstract classes whose virtual functions sit in the platform's vtable
// order; libraries call each other only through them, so a method is never added to or
// moved within an interface below. An interface has no virtual destructor (that would take
// a slot): objects go with their last Release.
//
// CoCreateInstance finds a class as the platform does: a class object registered in this
// process (CoRegisterClassObject), the runtime's own classes (the component categories
// manager), else HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value is the
// path of a shared library; it is loaded once (RTLD_LOCAL) and asked through its exported
// DllGetClassObject. CoFreeUnusedLibraries unloads each library whose DllCanUnloadNow says
// S_OK. Only in-process servers exist here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qbwin/bstr.h"
#include "qbwin/errors.h"
#include "qbwin/guid.h"
#include "qbwin/variant.h"

namespace qbwin {

using BOOL = int;
using LCID = DWORD;
using DISPID = LONG;
using REFCATID = const CATID&;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

// Server kinds (CLSCTX).
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Invoke kinds and the special dispatch identifiers.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Arguments of IDispatch::Invoke, last argument first: rgvarg[0] is the last one. Named
// arguments come first in rgvarg, their DISPIDs in rgdispidNamedArgs; a property put passes
// its value as the one named DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    DWORD dwHelpContext = 0;
    void* pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
    SCODE scode = 0;
};

struct CONNECTDATA {
    class IUnknown* pUnk = nullptr;
    DWORD dwCookie = 0;
};

class ITypeInfo;           // never handed out: GetTypeInfo answers without one
class IEnumCATEGORYINFO;   // category descriptions are not kept
class IConnectionPoint;
class IConnectionPointContainer;

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_IEnumGUID;
extern const IID IID_IEnumCLSID;
extern const IID IID_IEnumCATEGORYINFO;
extern const IID IID_ICatInformation;
extern const CLSID CLSID_StdComponentCategoriesMgr;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IEnumConnectionPoints;
extern const IID IID_IConnectionPoint;
extern const IID IID_IEnumConnections;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The platform's enumerators share one shape. Next gives S_OK when all count were fetched,
// S_FALSE when fewer (fetched may be null only for 1); items that are objects come with a
// reference for the caller (a CONNECTDATA's pUnk too).
template <typename Item>
class IEnum : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, Item* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnum** out) = 0;

protected:
    ~IEnum() = default;
};
using IEnumGUID = IEnum<GUID>;
using IEnumCLSID = IEnumGUID;
using IEnumConnections = IEnum<CONNECTDATA>;
using IEnumConnectionPoints = IEnum<IConnectionPoint*>;

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;

protected:
    ~IConnectionPoint() = default;
};

// The categories manager answers from HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories
// and ...\Required Categories. A count of (ULONG)-1 skips that test.
class ICatInformation : public IUnknown {
public:
    virtual HRESULT EnumCategories(LCID locale, IEnumCATEGORYINFO** out) = 0;
    virtual HRESULT GetCategoryDesc(REFCATID category, LCID locale, LPOLESTR* out) = 0;
    virtual HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented,
                                            ULONG requiredCount, const CATID* required, IEnumGUID** out) = 0;
    virtual HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented,
                                        ULONG requiredCount, const CATID* required) = 0;
    virtual HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) = 0;
    virtual HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) = 0;

protected:
    ~ICatInformation() = default;
};

// What a server library exports (with C linkage).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();

// Per thread: S_OK for the first call on a thread, S_FALSE for each further one; every
// successful call needs its CoUninitialize. Creating objects needs it (CO_E_NOTINITIALIZED).
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD model);
// The thread's last CoUninitialize also unloads the libraries that can go.
void CoUninitialize();

void* CoTaskMemAlloc(std::size_t bytes);
void* CoTaskMemRealloc(void* block, std::size_t bytes);
void CoTaskMemFree(void* block);

// *out is null on every failure. An outer object is passed to the factory, which decides.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** out);
// A class object for this process only, found before the registry; it holds a reference
// to the object until revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
void CoFreeUnusedLibraries();

// A braced GUID, or else a ProgID registered with a CLSID key (no CurVer); CO_E_CLASSSTRING
// (and *clsid zeroed) for anything else. A null string gives CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// HKEY_CLASSES_ROOT\<progid>\CurVer names the current version's ProgID, followed first;
// then <progid>\CLSID. CO_E_CLASSSTRING when neither gives a CLSID.
HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid);
// The braced text in task memory (free with CoTaskMemFree).
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
// Writes the braced text and its NUL into buffer; the characters written (39), or 0 when
// chars is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int chars);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID in task memory; REGDB_E_CLASSNOTREG without one.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out);

}  // namespace qbwin
