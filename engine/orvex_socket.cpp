/*
 * Runs one TCP socket on window messages: a hidden window receives the socket's notices, the end
 * of a host lookup and a one-second timer, and WndProc hands each to its handler, which calls back
 * the owner. An outgoing connection goes from SetServer through ResolveHost and UseResolved, or
 * SetAddress for a dotted address, then SetPort and Connect. FPeer holds the address for
 * connecting and also for binding in Listen. LastError carries the outcome to the callbacks, so
 * they read it first. Lookup and connect share a single countdown.
 */
#include "engine/orvex_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "platform/message_loop.h"
#include "platform/winsock_codes.h"

namespace {

constexpr plat::UINT kCountdownTimer = 1;

std::string Dotted(std::uint32_t networkAddress) {
  in_addr a{};
  a.s_addr = networkAddress;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, text, sizeof text)) return {};
  return text;
}

bool ParseDotted(const std::string& text, std::uint32_t& networkAddress) {
  in_addr a{};
  if (text.find('\0') != std::string::npos) return false;
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  networkAddress = a.s_addr;
  return true;
}

// Blanks and control characters removed at both ends.
std::string TrimServer(const std::string& value) {
  // The cast keeps bytes above 127: with a signed char they would be negative and count as blanks.
  // Text of nothing but blanks moves b up to e and gives an empty string.
  std::size_t b = 0, e = value.size();
  while (b < e && static_cast<unsigned char>(value[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(value[e - 1]) <= ' ') --e;
  return value.substr(b, e - b);
}

}  // namespace

TOrvexSocket::TOrvexSocket(plat::TComponent* Owner) : plat::TComponent(Owner) {
  FPeer.sin_family = AF_INET;
  FPeer.sin_port = 0;
  FPeer.sin_addr.s_addr = 0;
  FHandle = plat::AllocateHWnd([this](plat::HWND, plat::TMessage& m) { WndProc(m); });
  plat::WSAStartup();
}

// The lookup and the timer go first because both are bound to the window. The handle is closed
// quietly, so no OnDisconnect reaches an owner while the object is being destroyed.
TOrvexSocket::~TOrvexSocket() {
  CancelLookup();
  StartTimer(0);
  CloseHandleQuietly();
  plat::DeallocateHWnd(FHandle);
  plat::WSACleanup();
}

// Replaces any countdown still running. Zero or less only stops it, so a TimeOut of 0 leaves a
// lookup or connect without a limit.
void TOrvexSocket::StartTimer(int Seconds) {
  if (FTimerId != 0) {
    plat::KillTimer(FHandle, FTimerId);
    FTimerId = 0;
  }
  if (Seconds > 0) {
    FCountdown = Seconds;
    FTimerId = plat::SetTimer(FHandle, kCountdownTimer, 1000);
  }
}

void TOrvexSocket::CreateSocket() {
  if (SocketHandle != plat::INVALID_SOCKET) return;
  SocketHandle = plat::OpenStreamSocket();
  LastError = plat::WSAGetLastError();
}

// The owner gets a fresh handle and no OnDisconnect. The old handle must be let go first, since
// CreateSocket does nothing while one is held.
void TOrvexSocket::ResetSocket() {
  if (SocketHandle != plat::INVALID_SOCKET) plat::CloseSocket(SocketHandle);
  SocketHandle = plat::INVALID_SOCKET;
  CreateSocket();
}

std::string TOrvexSocket::AddressText() const { return Dotted(FPeer.sin_addr.s_addr); }

// A second call while a lookup is pending is ignored. The result is shared with the lookup and
// read in LookupDone.
void TOrvexSocket::ResolveHost(const std::string& Name) {
  if (FLookupHandle != 0) return;
  // The whole name goes to the lookup, however long it is.
  FLookupResult = std::make_shared<plat::HostEntry>();
  FLookupHandle = plat::WSAAsyncGetHostByName(FHandle, WM_HOSTLOOKUPDONE, Name, FLookupResult);
  LastError = plat::WSAGetLastError();
  if (LastError == 0) StartTimer(TimeOut);
}

void TOrvexSocket::UseResolved() { FPeer.sin_addr.s_addr = FResolvedAddress; }

void TOrvexSocket::SetAddress(const std::string& Text) {
  std::uint32_t a;
  FPeer.sin_addr.s_addr = ParseDotted(Text, a) ? a : INADDR_NONE;
}

void TOrvexSocket::SetPort(std::uint16_t Value) { FPeer.sin_port = htons(Value); }

void TOrvexSocket::SetServer(const std::string& Value) {
  FServer = TrimServer(Value);
  if (FServer.empty()) return;
  std::uint32_t a;
  if (ParseDotted(FServer, a)) {
    IPAddress = FServer;
    HostName.clear();
  } else {
    HostName = FServer;
    IPAddress.clear();
  }
}

void TOrvexSocket::HostResolved() {
  if (OnResolved) OnResolved(this);
}

void TOrvexSocket::DoConnect() {
  if (OnConnect) OnConnect(this);
}

void TOrvexSocket::DoDisconnect() {
  if (OnDisconnect) OnDisconnect(this);
}

void TOrvexSocket::Connect() {
  // Notices are requested before the connect starts, so its end arrives as FD_CONNECT.
  plat::WSAAsyncSelect(SocketHandle, FHandle, WM_SOCKETEVENT,
                       plat::FD_READ | plat::FD_WRITE | plat::FD_CONNECT | plat::FD_CLOSE);
  bool underWay = true;
  if (plat::ConnectSocket(SocketHandle, FPeer) == plat::SOCKET_ERROR) {
    int code = plat::WSAGetLastError();
    underWay = code == plat::WSAEWOULDBLOCK;
    // Would-block only means that the connect goes on, so it counts as no error unless
    // ReportWouldBlock asks for it.
    LastError = (code == plat::WSAEWOULDBLOCK && !ReportWouldBlock) ? 0 : code;
  }
  // A connect that goes on is bounded by the countdown, also while the
  // caller keeps would-block in LastError.
  if (underWay && (LastError == 0 || LastError == plat::WSAEWOULDBLOCK)) StartTimer(TimeOut);
}

// Binds to FPeer; with port 0 the system picks a free port, which LocalPort then tells.
void TOrvexSocket::Listen() {
  plat::BindSocket(SocketHandle, FPeer);
  LastError = plat::WSAGetLastError();
  if (LastError != 0) return;
  plat::WSAAsyncSelect(SocketHandle, FHandle, WM_SOCKETEVENT, plat::FD_ACCEPT);
  plat::ListenOnSocket(SocketHandle, 2);
  LastError = plat::WSAGetLastError();
}

void TOrvexSocket::Accept(TOrvexSocket& Listener) {
  // A handle still open here would be lost when the new one replaces it.
  CloseHandleQuietly();
  sockaddr_in peer{};
  SocketHandle = plat::AcceptSocket(Listener.SocketHandle, &peer);
  LastError = plat::WSAGetLastError();
  if (SocketHandle != plat::INVALID_SOCKET) FPeer = peer;
  if (LastError == 0) {
    Connected = true;
    plat::WSAAsyncSelect(SocketHandle, FHandle, WM_SOCKETEVENT, plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE);
  }
}

void TOrvexSocket::SelectAgain() {
  // Only an established connection asks again; the notices are those Accept requests.
  if (SocketHandle == plat::INVALID_SOCKET || !Connected) return;
  plat::WSAAsyncSelect(SocketHandle, FHandle, WM_SOCKETEVENT, plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE);
}

void TOrvexSocket::Close() {
  CancelLookup();
  StartTimer(0);
  if (SocketHandle == plat::INVALID_SOCKET) return;
  plat::CloseSocket(SocketHandle);
  LastError = plat::WSAGetLastError();
  SocketHandle = plat::INVALID_SOCKET;
  // The state is cleared before the owner is told, so a Close called from its handler returns at
  // the handle check and the end is told once.
  Connected = false;
  DoDisconnect();
}

// Returns the bytes moved, or 0 when none were. A result of 0, such as the peer's orderly close on
// receiving, leaves LastError untouched.
int TOrvexSocket::Transfer(int result) {
  if (result > 0) {
    LastError = 0;
    return result;
  }
  if (result == plat::SOCKET_ERROR) {
    int code = plat::WSAGetLastError();
    LastError = (code == plat::WSAEWOULDBLOCK && !ReportWouldBlock) ? 0 : code;
  }
  return 0;
}

int TOrvexSocket::Send(const void* Buffer, int Count) {
  return Transfer(plat::SendSocket(SocketHandle, Buffer, Count, 0));
}

int TOrvexSocket::SendUrgent(const void* Buffer, int Count) {
  return Transfer(plat::SendSocket(SocketHandle, Buffer, Count, MSG_OOB));
}

int TOrvexSocket::Receive(void* Buffer, int Count) {
  return Transfer(plat::RecvSocket(SocketHandle, Buffer, Count, 0));
}

std::string TOrvexSocket::LocalAddress() {
  if (SocketHandle == plat::INVALID_SOCKET) return {};
  sockaddr_in local{};
  int r = plat::GetSockName(SocketHandle, &local);
  LastError = plat::WSAGetLastError();
  return r == 0 ? Dotted(local.sin_addr.s_addr) : std::string();
}

std::uint16_t TOrvexSocket::LocalPort() {
  if (SocketHandle == plat::INVALID_SOCKET) return 0;
  sockaddr_in local{};
  int r = plat::GetSockName(SocketHandle, &local);
  LastError = plat::WSAGetLastError();
  return r == 0 ? ntohs(local.sin_port) : 0;
}

void TOrvexSocket::WndProc(plat::TMessage& Message) {
  // With OnUserMessage set, higher numbers go to the owner before the switch, so this class's own
  // messages must not be numbered above WM_SOCKETEVENT.
  if (Message.Msg > WM_SOCKETEVENT && OnUserMessage) {
    OnUserMessage(Message);
    return;
  }
  switch (Message.Msg) {
    case plat::WM_QUERYENDSESSION:
      Message.Result = 1;
      return;
    case plat::WM_TIMER:
      TimerTick();
      return;
    case WM_HOSTLOOKUPDONE:
      LookupDone(Message);
      return;
    case WM_SOCKETEVENT:
      SocketEvent(Message);
      return;
    default:
      plat::DefWindowProc(FHandle, Message);
  }
}

void TOrvexSocket::TimerTick() {
  if (FTimerId == 0) return;  // a tick of a countdown that was stopped
  // With a TimeOut of 30, ticks 1 to 29 return here and the 30th brings the count to 0 and goes
  // on.
  if (--FCountdown > 0) return;
  StartTimer(0);
  if (OnTimeOut) {
    // The lookup or connect is given up before the handler hears of it, so
    // a late result can never undo what the handler reports. The socket
    // never came up, so no disconnect is told.
    CancelLookup();
    CloseHandleQuietly();
    LastError = plat::WSAETIMEDOUT;
    OnTimeOut(this);
  } else {
    // With no time-out handler, the owner learns of it through OnDisconnect, provided a handle was
    // open.
    Close();
  }
}

void TOrvexSocket::LookupDone(plat::TMessage& Message) {
  // Only the answer to the lookup this socket is waiting for counts.
  if (FLookupHandle == 0 || Message.WParam != FLookupHandle) return;
  StartTimer(0);
  LastError = plat::HiWord(static_cast<std::uint64_t>(Message.LParam));
  if (LastError == 0) {
    if (FLookupResult && !FLookupResult->Addresses.empty())
      FResolvedAddress = FLookupResult->Addresses.front();
    else
      LastError = plat::WSANO_DATA;
  }
  // Cleared before the call, so the handler may start another lookup. HostResolved runs after a
  // failure too, when FResolvedAddress still holds its earlier value.
  FLookupHandle = 0;
  HostResolved();
}

void TOrvexSocket::SocketEvent(plat::TMessage& Message) {
  // A notice of a socket this component no longer holds is stale.
  if (SocketHandle == plat::INVALID_SOCKET || static_cast<plat::SOCKET>(Message.WParam) != SocketHandle) return;
  const auto lp = static_cast<std::uint64_t>(Message.LParam);
  // The high word holds the error and the low word the event.
  LastError = plat::HiWord(lp);
  switch (plat::LoWord(lp)) {
    case plat::FD_READ:
      if (OnRead) OnRead(this);
      StartTimer(0);
      break;
    case plat::FD_WRITE:
      if (OnWrite) OnWrite(this);
      break;
    case plat::FD_ACCEPT:
      if (OnAccept) OnAccept(this);
      break;
    case plat::FD_CONNECT:
      Connected = LastError == 0;
      // Stopped before DoConnect, so a countdown begun by the connect handler keeps running.
      StartTimer(0);
      DoConnect();
      break;
    case plat::FD_CLOSE:
      // Closed whether or not it counted as connected, so no handle leaks.
      plat::CloseSocket(SocketHandle);
      Connected = false;
      SocketHandle = plat::INVALID_SOCKET;
      DoDisconnect();
      break;
    default:
      break;
  }
}

void TOrvexSocket::CancelLookup() {
  if (FLookupHandle == 0) return;
  plat::WSACancelAsyncRequest(FLookupHandle);
  // A completion message already queued no longer matches, and LookupDone drops it.
  FLookupHandle = 0;
}

void TOrvexSocket::CloseHandleQuietly() {
  if (SocketHandle == plat::INVALID_SOCKET) return;
  plat::CloseSocket(SocketHandle);
  SocketHandle = plat::INVALID_SOCKET;
  Connected = false;
}
