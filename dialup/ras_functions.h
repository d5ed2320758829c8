#pragma once
// The program reaches the Remote Access Service only through this module.
// The service is a shared library that many machines do not have, so its
// seven entry points are looked up by name at each call from a library
// loaded at the first call: the program starts and runs without it, and
// only the calls that need it fail (with plat::Exception).
//
// The library is looked for under the name "rasapi32.dll" first and
// "rnaph.dll" second, through platform/dynamic_library.h (which maps the
// names to shared objects on its search path).
#include <cstdint>
#include <string>
#include <string_view>

#include "dialup/ras_api.h"
#include "platform/dynamic_library.h"

inline constexpr const char* RasFirstLibraryName = "rasapi32.dll";
inline constexpr const char* RasSecondLibraryName = "rnaph.dll";

// Language of the connection-state texts.
enum TLanguage : std::int32_t { English = 0, Czech = 1, Portuguese = 2 };

// The entry point of that name, from the chosen library (choosing one at
// the first successful lookup). Raises plat::Exception with
// "Error opening rasapi.dll", "Error opening rnaph.dll" or
// "Function <name> not found!".
void* RasFunction(std::string_view name);

// The module's state: the library that delivered the first entry point,
// whether one has been chosen, and whether it is the second one.
plat::HMODULE RasLibrary();
bool RasLibraryChosen();
bool RasUsesSecondLibrary();
// Forgets the choice and unloads what this module loaded, so that the next
// call starts over. For tests and for an orderly end of the program; no
// other code may hold entry points across it.
void ResetRasLibraries();

// One wrapper per entry point: the entry point is looked up at every call
// and called with the arguments unchanged.
std::uint32_t RasDialA(const void* dialExtensions, const char* phoneBook, TRasDialParamsA* params,
                       std::uint32_t notifierKind, void* notifier, HRASCONN* handle);
std::uint32_t RasEnumConnectionsA(TRasConnA* connections, std::uint32_t* sizeInOut, std::uint32_t* count);
std::uint32_t RasEnumEntriesA(const void* reserved, const char* phoneBook, TRasEntryNameA* entries,
                              std::uint32_t* sizeInOut, std::uint32_t* count);
std::uint32_t RasGetConnectStatusA(HRASCONN handle, TRasConnStatusA* status);
std::uint32_t RasGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t bufferSize);
std::uint32_t RasHangUpA(HRASCONN handle);
std::uint32_t RasGetEntryDialParamsA(const char* phoneBook, TRasDialParamsA* params, std::int32_t* hasPassword);

// The RAS error text of a code: read into a zeroed buffer of
// RasErrorTextSize bytes and taken up to its first zero, never beyond the
// buffer even when the library fills it to the end.
std::string RasErrorText(std::uint32_t code);

// The status text of a RAS connection state: the RAS error text when error
// is not 0, otherwise the state's text in the language (English for any
// value but Czech and Portuguese); empty for a state without a text.
// Texts are UTF-8.
std::string ConnectionStateText(TLanguage language, std::uint32_t state, std::uint32_t error);
