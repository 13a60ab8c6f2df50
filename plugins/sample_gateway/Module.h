// What keeps the library loaded: live objects and server locks.
#pragma once

namespace samplegw {

void LockModule();
void UnlockModule();
bool ModuleInUse();

}  // namespace samplegw
