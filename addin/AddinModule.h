// The add-in library's own module, where its resources live.
#pragma once

#include <string>

#include "qbwin/resources.h"

qbwin::HMODULE AddinModule();
// The string of that id from the add-in's string table; empty when there is none.
std::string LoadAddinString(unsigned id);
