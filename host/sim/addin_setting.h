// --setting NAME=VALUE: one of the add-in's settings written as a person would with the
// registry editor, before the client starts (the exchange log, say). A value of digits only is
// a DWORD, anything else a string; "Advanced\\LogXML" names a value in a subkey.
#pragma once

#include <string>

namespace qbsim {

// False with why in error for an assignment without a name or a value the hive refuses.
bool WriteAddinSetting(const std::string& assignment, std::string& error);

}  // namespace qbsim
