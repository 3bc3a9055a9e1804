// Starting another program. No shell is ever involved: the arguments reach the program
// exactly as given.
#pragma once

namespace Qor::Platform {

// Starts argv[0] with the argument vector argv (ended by a null pointer; a program name
// without "/" is looked up on the search path), waits until it ends and returns true; false
// when it could not be started. Its exit status is not reported.
bool RunProcessAndWait(const char* const* argv);

}  // namespace Qor::Platform
