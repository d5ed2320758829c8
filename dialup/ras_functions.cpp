#include "dialup/ras_functions.h"

#include <cstring>

#include "platform/exception.h"

namespace {

// All on the GUI thread: every RAS call is made from the dial-up
// component's operations, so nothing here is locked.
plat::HMODULE g_rasLibrary = nullptr;     // the chosen library
bool g_rasLibraryChosen = false;
bool g_rasUsesSecondLibrary = false;
plat::HMODULE g_firstLoaded = nullptr;    // "rasapi32.dll" once loaded
plat::HMODULE g_secondLoaded = nullptr;   // "rnaph.dll" once loaded

[[noreturn]] void RaiseNotFound(std::string_view name) {
  throw plat::Exception("Function " + std::string(name) + " not found!");
}

template <typename Proc>
Proc Lookup(const char* name) {
  return reinterpret_cast<Proc>(RasFunction(name));
}

struct StateText {
  std::uint32_t state;
  const char* english;
  const char* czech;
  const char* portuguese;
};

// The Czech texts were written for code page 1250 and the Portuguese ones
// for code page 1252; they are kept here as the same letters in UTF-8.
// Some of them carry the spelling slips of the original wording ("zpetné",
// "conenctado", "Zpeětné"); they stay, as users and their notes know them.
constexpr StateText kStateTexts[] = {
    {0, "Opening port", "Otevírá se port", "Abrindo a porta"},
    {1, "Port opened", "Port otevřen", "Porta aberta"},
    {2, "Connecting device", "Probíhá spojování", "Conectando componente"},
    {3, "Device connected", "Navázáno spojení", "Componente conenctado"},
    {4, "All devices connected", "Všechna zařízení spojena", "Todos componentes conectados"},
    {5, "Start authenticating", "Začínají se ověřovat uživatelské informace", "Iniciando autenticaçao"},
    {6, "Authentication: notify", "Ověření: oznámení", "Autenticaçao: enviando"},
    {7, "Authentication: retry", "Ověření: opakování", "Autenticaçao: Reenviando"},
    {8, "Authentication: callback", "Ověření: zpětné volání", "Autenticaçao: Esperando"},
    {9, "Authentication: change password", "Ověření: změna hesla", "Autenticaçao: Senha incorreta"},
    {10, "Authentication: projecting", "Ověření: návrh", "Autenticaçao: enviando"},
    {11, "Authentication: link speed", "Ověření: spojovací rychlost", "Autenticaçao: Velocidade da linha"},
    {12, "Authentication: acknowledge", "Ověření: potvrzení", "Autenticaçao: enviando"},
    {13, "Authentication: reauthenticate", "Ověření: znovuověření", "Autenticaçao: Re-Autenticando"},
    {14, "Authenticated", "Ověřeno", "Autenticado"},
    {15, "Preparing for callback", "Příprava na zpetné volání", "Preparando para callback"},
    {16, "Waiting for modem reset", "Čeká se na reset modemu", "Esperando Reset do modem"},
    {17, "Waiting for callback", "Čeká se na zpětné volání", "Esperando callback"},
    {18, "Projected", "Navrhnuto", "Enviando"},
    {19, "Start authentication", "Ověřování uživatelských informací", "Autenticaçao iniciada"},
    {20, "Callback complete", "Zpetné volání hotovo", "Callback completo"},
    {21, "Logging on network", "Připojuje se na síť", "Logando na rede"},
    {4096, "Interactive", "Interakce", "Modo Interativo"},
    {4097, "Retry Authentication", "Opakování oveření", "Re-autenticar"},
    {4098, "Callback set by caller", "Zpeětné volání zvoleno uživatelem", "Callback foi conf. pelo destino"},
    {4099, "Password expired", "Platnost hesla vypršela", "Senha inválida"},
    {8192, "Connected", "Spojeno", "Conectado"},
    {8193, "Disconnected", "Rozpojeno", "Desconectado"},
};

}  // namespace

void* RasFunction(std::string_view name) {
  if (g_rasLibraryChosen) {
    void* proc = plat::GetProcAddress(g_rasLibrary, name);
    if (!proc) RaiseNotFound(name);
    return proc;
  }
  // A library loaded by an attempt that fails stays loaded, and the next
  // call starts over from the first library.
  if (!g_firstLoaded) g_firstLoaded = plat::LoadLibrary(RasFirstLibraryName);
  if (!g_firstLoaded) throw plat::Exception("Error opening rasapi.dll");
  if (void* proc = plat::GetProcAddress(g_firstLoaded, name)) {
    g_rasLibrary = g_firstLoaded;
    g_rasLibraryChosen = true;
    g_rasUsesSecondLibrary = false;
    return proc;
  }
  if (!g_secondLoaded) g_secondLoaded = plat::LoadLibrary(RasSecondLibraryName);
  if (!g_secondLoaded) throw plat::Exception("Error opening rnaph.dll");
  void* proc = plat::GetProcAddress(g_secondLoaded, name);
  if (!proc) RaiseNotFound(name);
  g_rasLibrary = g_secondLoaded;
  g_rasLibraryChosen = true;
  g_rasUsesSecondLibrary = true;
  return proc;
}

plat::HMODULE RasLibrary() { return g_rasLibrary; }
bool RasLibraryChosen() { return g_rasLibraryChosen; }
bool RasUsesSecondLibrary() { return g_rasUsesSecondLibrary; }

void ResetRasLibraries() {
  if (g_firstLoaded) plat::FreeLibrary(g_firstLoaded);
  if (g_secondLoaded) plat::FreeLibrary(g_secondLoaded);
  g_firstLoaded = g_secondLoaded = g_rasLibrary = nullptr;
  g_rasLibraryChosen = g_rasUsesSecondLibrary = false;
}

std::uint32_t RasDialA(const void* dialExtensions, const char* phoneBook, TRasDialParamsA* params,
                       std::uint32_t notifierKind, void* notifier, HRASCONN* handle) {
  return Lookup<TRasDialAProc>("RasDialA")(dialExtensions, phoneBook, params, notifierKind, notifier, handle);
}

std::uint32_t RasEnumConnectionsA(TRasConnA* connections, std::uint32_t* sizeInOut, std::uint32_t* count) {
  return Lookup<TRasEnumConnectionsAProc>("RasEnumConnectionsA")(connections, sizeInOut, count);
}

std::uint32_t RasEnumEntriesA(const void* reserved, const char* phoneBook, TRasEntryNameA* entries,
                              std::uint32_t* sizeInOut, std::uint32_t* count) {
  return Lookup<TRasEnumEntriesAProc>("RasEnumEntriesA")(reserved, phoneBook, entries, sizeInOut, count);
}

std::uint32_t RasGetConnectStatusA(HRASCONN handle, TRasConnStatusA* status) {
  return Lookup<TRasGetConnectStatusAProc>("RasGetConnectStatusA")(handle, status);
}

std::uint32_t RasGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t bufferSize) {
  return Lookup<TRasGetErrorStringAProc>("RasGetErrorStringA")(code, buffer, bufferSize);
}

std::uint32_t RasHangUpA(HRASCONN handle) { return Lookup<TRasHangUpAProc>("RasHangUpA")(handle); }

std::uint32_t RasGetEntryDialParamsA(const char* phoneBook, TRasDialParamsA* params, std::int32_t* hasPassword) {
  return Lookup<TRasGetEntryDialParamsAProc>("RasGetEntryDialParamsA")(phoneBook, params, hasPassword);
}

std::string RasErrorText(std::uint32_t code) {
  char buffer[RasErrorTextSize];
  std::memset(buffer, 0, sizeof buffer);
  // The result says nothing useful: an unknown code leaves the buffer as
  // it was, which gives an empty text.
  RasGetErrorStringA(code, buffer, static_cast<std::uint32_t>(sizeof buffer));
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string ConnectionStateText(TLanguage language, std::uint32_t state, std::uint32_t error) {
  if (error != 0) return RasErrorText(error);
  for (const StateText& row : kStateTexts) {
    if (row.state != state) continue;
    switch (language) {
      case Czech:
        return row.czech;
      case Portuguese:
        return row.portuguese;
      default:
        return row.english;
    }
  }
  return {};
}
