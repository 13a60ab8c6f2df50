// A late-bound call on an automation object by member name, as a client's scripting makes it:
// the arguments in natural order, the value of a property put named as such. The program and
// the tests drive the client's object model through it.
#pragma once

#include <string>
#include <vector>

#include "qbwin/com.h"
#include "qbwin/variant.h"

namespace qbhost {

// E_POINTER for no object; otherwise what GetIDsOfNames or Invoke answered. The result may be
// null when the caller does not want it.
qbwin::HRESULT CallByName(qbwin::IDispatch* object, const std::string& name, qbwin::WORD flags,
                          const std::vector<qbwin::Variant>& args = {}, qbwin::Variant* result = nullptr);

}  // namespace qbhost
