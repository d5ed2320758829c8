#pragma once
// Loading shared libraries by the library names the program was written
// with. A name such as "rasapi32.dll" stands for the shared object
// "librasapi32.so": the extension ".dll" is dropped, the name is lower-cased
// and gets the usual "lib" prefix and ".so" suffix. Such an object is looked
// for only in the folders of the library search path, never through the
// system's default search, so that a service the machine does not have
// stays absent unless a folder on the path provides it.
//
// The search path is a list of absolute folders separated by ':'. It starts
// as the value of the environment variable HARBOR_LIBRARY_PATH (empty when
// unset) and can be replaced at run time. Relative and empty entries are
// skipped: code is never loaded from whatever folder the program was
// started in.
#include <string>
#include <string_view>

namespace plat {

using HMODULE = void*;

inline constexpr const char* kLibraryPathVariable = "HARBOR_LIBRARY_PATH";

// The file name a library name stands for; empty for a name that is not a
// bare file name (empty, or containing '/').
std::string SharedObjectFileName(std::string_view libraryName);

void SetLibrarySearchPath(std::string_view folders);
std::string LibrarySearchPath();

// The first folder on the search path that holds a loadable object of that
// name wins. nullptr when none does. Loading the same object twice gives the
// same handle (and counts one more reference).
HMODULE LoadLibrary(std::string_view libraryName);
// nullptr when the module is nullptr or lacks the symbol.
void* GetProcAddress(HMODULE module, std::string_view symbolName);
// Drops one reference. False for nullptr or a failed unload.
bool FreeLibrary(HMODULE module);

}  // namespace plat
