// Registering an in-process server the way a setup tool does: the library loaded, its
// DllRegisterServer or DllUnregisterServer called, the library let go.
#pragma once

#include <string>

#include "qbwin/errors.h"

namespace qbsim {

// The export's answer; with a library that cannot be loaded or has no such export, an error
// and the reason in problem.
qbwin::HRESULT RunRegistrationExport(const std::string& library, bool doRegister, std::string& problem);

// "0x80070005 (access denied)" and the like, for a person reading an error line.
std::string DescribeResult(qbwin::HRESULT hr);

}  // namespace qbsim
