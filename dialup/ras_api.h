#pragma once
// The binary interface of the Remote Access Service as this program uses
// it: the records it exchanges with the service and the shapes of the seven
// entry points. The service itself is a shared library found at run time
// (see ras_functions.h); this header only fixes the layouts, which must
// match what the library expects byte for byte, so every record carries its
// size and the sizes are pinned below.
#include <cstddef>
#include <cstdint>

using HRASCONN = std::uint32_t;  // a connection handle; 0 means none

inline constexpr std::size_t RasMaxEntryName = 256;
inline constexpr std::size_t RasMaxDeviceType = 16;
inline constexpr std::size_t RasMaxDeviceName = 128;
inline constexpr std::size_t RasMaxPhoneNumber = 128;
inline constexpr std::size_t RasMaxCallbackNumber = 128;
inline constexpr std::size_t RasMaxUserName = 256;
inline constexpr std::size_t RasMaxPassword = 256;
inline constexpr std::size_t RasMaxDomain = 15;

// Result codes the program looks at.
inline constexpr std::uint32_t RasErrorInvalidHandle = 6;      // the connection is gone
inline constexpr std::uint32_t RasErrorBufferTooSmall = 603;   // more entries than room
inline constexpr std::uint32_t RasErrorInvalidSize = 632;      // a record's size field is wrong
inline constexpr std::uint32_t RasErrorCannotFindEntry = 623;  // no such phone-book entry

// The message number a notification procedure of kind 0 receives.
inline constexpr std::uint32_t RasDialEventMessage = 0xCCCD;

// Connection states (the ordinary ones run from 0 to 23).
inline constexpr std::uint32_t RasStatePaused = 0x1000;
inline constexpr std::uint32_t RasStateConnected = 0x2000;
inline constexpr std::uint32_t RasStateDisconnected = 0x2001;

// One phone-book entry name.
struct TRasEntryNameA {
  std::uint32_t Size;
  char EntryName[RasMaxEntryName + 1];
};

// One active connection.
struct TRasConnA {
  std::uint32_t Size;
  HRASCONN Handle;
  char EntryName[RasMaxEntryName + 1];
  char DeviceType[RasMaxDeviceType + 1];
  char DeviceName[RasMaxDeviceName + 1];
};

// What is dialled: the entry and the values that replace the stored ones.
struct TRasDialParamsA {
  std::uint32_t Size;
  char EntryName[RasMaxEntryName + 1];
  char PhoneNumber[RasMaxPhoneNumber + 1];
  char CallbackNumber[RasMaxCallbackNumber + 1];
  char UserName[RasMaxUserName + 1];
  char Password[RasMaxPassword + 1];
  char Domain[RasMaxDomain + 1];
};

// The state of one connection.
struct TRasConnStatusA {
  std::uint32_t Size;
  std::uint32_t State;
  std::uint32_t Error;
  char DeviceType[RasMaxDeviceType + 1];
  char DeviceName[RasMaxDeviceName + 1];
};

static_assert(sizeof(TRasEntryNameA) == 264);
static_assert(sizeof(TRasConnA) == 412);
static_assert(sizeof(TRasDialParamsA) == 1052);
static_assert(sizeof(TRasConnStatusA) == 160);

// Room the program gives the enumerations, in records.
inline constexpr std::size_t RasEntryRoom = 100;
inline constexpr std::size_t RasConnectionRoom = 100;
// Size of the buffer an error text is read into.
inline constexpr std::size_t RasErrorTextSize = 100;

extern "C" {
// A notification procedure of kind 0: message number, state, error.
typedef void (*TRasDialFunc)(std::uint32_t msg, std::uint32_t state, std::uint32_t error);

typedef std::uint32_t (*TRasDialAProc)(const void* dialExtensions, const char* phoneBook,
                                       TRasDialParamsA* params, std::uint32_t notifierKind, void* notifier,
                                       HRASCONN* handle);
typedef std::uint32_t (*TRasEnumConnectionsAProc)(TRasConnA* connections, std::uint32_t* sizeInOut,
                                                  std::uint32_t* count);
typedef std::uint32_t (*TRasEnumEntriesAProc)(const void* reserved, const char* phoneBook,
                                              TRasEntryNameA* entries, std::uint32_t* sizeInOut,
                                              std::uint32_t* count);
typedef std::uint32_t (*TRasGetConnectStatusAProc)(HRASCONN handle, TRasConnStatusA* status);
typedef std::uint32_t (*TRasGetErrorStringAProc)(std::uint32_t code, char* buffer, std::uint32_t bufferSize);
typedef std::uint32_t (*TRasHangUpAProc)(HRASCONN handle);
typedef std::uint32_t (*TRasGetEntryDialParamsAProc)(const char* phoneBook, TRasDialParamsA* params,
                                                     std::int32_t* hasPassword);
}
