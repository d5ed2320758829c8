#pragma once
// The script interface of the fake Remote Access Service that the dial-up
// tests load in place of the real one. The fake is built in several shapes
// (see CMakeLists.txt); every shape exports these functions, looked up by
// name like the service's own entry points.
#include <cstdint>

extern "C" {

// What the fake saw in the last RasDialA.
struct FakeRasDialSeen {
  char entry[300];
  char user[300];
  char password[300];
  std::uint32_t sizeField;
  std::uint32_t notifierKind;
  int hadNotifier;
  int phoneBookNull;
  int extensionsNull;
};

// How a connection behaves after RasHangUpA.
enum FakeRasHangUpMode : std::uint32_t {
  FakeRasGoesAway = 0,     // status polls succeed `polls` times, then report 6
  FakeRasNeverGoes = 1,    // status polls succeed for ever
  FakeRasOtherError = 2,   // status polls report `code`
};

typedef void (*FakeRasResetProc)(void);
typedef void (*FakeRasSetEntriesProc)(const char* const* names, std::uint32_t count);
typedef void (*FakeRasSetEntryCountProc)(std::uint32_t count);
typedef void (*FakeRasSetStoredParamsProc)(const char* entry, const char* user, const char* password);
typedef void (*FakeRasSetResultProc)(std::uint32_t code);
typedef void (*FakeRasSetDialOutcomeProc)(std::uint32_t result, int leaveHandle);
typedef void (*FakeRasSetNotificationsProc)(const std::uint32_t* states, const std::uint32_t* errors,
                                            std::uint32_t count);
typedef void (*FakeRasVoidProc)(void);
typedef std::uint32_t (*FakeRasCountProc)(void);
typedef std::uint32_t (*FakeRasAddConnectionProc)(const char* entry);
typedef void (*FakeRasSetHangUpModeProc)(std::uint32_t mode, std::uint32_t polls, std::uint32_t code);
typedef std::uint32_t (*FakeRasCallCountProc)(const char* function);
typedef const char* (*FakeRasTextProc)(void);
typedef void (*FakeRasGetLastDialProc)(FakeRasDialSeen* out);
typedef std::uint32_t (*FakeRasLastSizeProc)(const char* function, int which);

}
