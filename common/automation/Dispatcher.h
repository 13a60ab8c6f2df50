// Late-bound calls on automation objects (the mail client, the word processor, command bars):
// every call goes through here, by member name, never through a type library. Names are wide
// strings; arguments and results are VARIANTs, and a result VARIANT belongs to the caller.
// Every failure is returned as the object or the lookup answered it.
//
// A base class without data: the classes that drive those objects derive from it, and the
// operations use nothing of the object they are called on.
#pragma once

#include <string>
#include <string_view>

#include "qbwin/com.h"

class CDispatcher {
public:
    // E_POINTER for a null object or name.
    static qbwin::HRESULT GetProperty(qbwin::IDispatch* object, qbwin::LPCOLESTR name, qbwin::VARIANT* result);
    // Objects, arrays and references are put by reference first, then by value.
    static qbwin::HRESULT PutProperty(qbwin::IDispatch* object, qbwin::LPCOLESTR name, const qbwin::VARIANT* value);
    // args in IDispatch order: args[0] is the last argument. result may be null. A member that is
    // not a method is tried once more as a property get with the same arguments.
    static qbwin::HRESULT CallMethod(qbwin::IDispatch* object, qbwin::LPCOLESTR name, qbwin::UINT argCount,
                                     qbwin::VARIANT* args, qbwin::VARIANT* result = nullptr);

    // The item's custom user property of that name into result (success and no object when
    // there is none). With addWhenMissing a missing one is added as text, in the folder's
    // fields first when addToFolder is set.
    static qbwin::HRESULT FindUserProperty(qbwin::VARIANT* result, qbwin::IDispatch* item, qbwin::LPCOLESTR name,
                                           qbwin::BOOL addToFolder, qbwin::BOOL addWhenMissing);
    // Creates the property when missing, sets its value and saves the item.
    static qbwin::HRESULT SetUserProperty(qbwin::IDispatch* item, qbwin::LPCOLESTR name, std::string_view text);
    // The value as text. A missing property gives S_OK and leaves text as it was, so callers
    // preset their default; a value with no text form is an error (text unchanged).
    static qbwin::HRESULT GetUserProperty(qbwin::IDispatch* item, qbwin::LPCOLESTR name, std::string& text);

    // The object a result holds, or null: anything else in the union is no object to call.
    static qbwin::IDispatch* ObjectIn(const qbwin::VARIANT& value);

private:
    static qbwin::HRESULT LookUp(qbwin::IDispatch* object, qbwin::LPCOLESTR name, qbwin::DISPID& id);
    static qbwin::HRESULT Invoke(qbwin::IDispatch* object, qbwin::DISPID id, qbwin::WORD flags,
                                 qbwin::DISPPARAMS& params, qbwin::VARIANT* result);
    static qbwin::HRESULT AddUserProperty(qbwin::IDispatch* properties, qbwin::LPCOLESTR name, bool toFolder,
                                          qbwin::VARIANT* result);
};
