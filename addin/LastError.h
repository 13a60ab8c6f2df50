// The platform's last error as an HRESULT, for calls that report failure only through it.
#pragma once

#include "qbwin/errors.h"

// Never a success: a call that failed without setting an error still failed.
inline qbwin::HRESULT LastErrorResult()
{
    const qbwin::LONG error = qbwin::GetLastError();
    return error ? qbwin::HRESULT_FROM_WIN32(error) : qbwin::E_FAIL;
}
