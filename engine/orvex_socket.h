#pragma once
// TOrvexSocket: a TCP socket with a hidden window of its own. Connection,
// readiness, acceptance, closing and the end of a host lookup arrive as
// messages on that window, so all work happens on the loop thread. A
// countdown of TimeOut seconds on the same window bounds the lookup and the
// connect. The FTP engine derives from it (the engine object is the control
// connection) and uses two more plain instances for data connections.
//
// Failures never raise: each call leaves a WinSock code in LastError (0 for
// success) and returns 0 or an empty text.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/async_socket.h"
#include "platform/component.h"
#include "platform/host_lookup.h"
#include "platform/win_types.h"

// Messages of the hidden window; numbers above WM_SOCKETEVENT go to
// OnUserMessage (the engine's own messages).
inline constexpr plat::UINT WM_HOSTLOOKUPDONE = plat::WM_USER + 1100;  // 2124
inline constexpr plat::UINT WM_SOCKETEVENT = plat::WM_USER + 1101;     // 2125

// Receives a window message (number, wParam, lParam, result).
using TMessageEvent = std::function<void(plat::TMessage& Message)>;

class TOrvexSocket : public plat::TComponent {
 public:
  explicit TOrvexSocket(plat::TComponent* Owner = nullptr);
  // Cancels a pending lookup, stops the countdown and closes the socket
  // without firing any event; notices still queued for it are dropped.
  ~TOrvexSocket() override;

  // --- public fields ---
  plat::SOCKET SocketHandle = plat::INVALID_SOCKET;  // -1: no socket open
  bool Connected = false;
  std::string IPAddress;  // dotted address text
  std::string HostName;
  int LastError = 0;  // WinSock code of the last call or notice (16-bit values)
  // Keep WSAEWOULDBLOCK (10035) in LastError instead of turning it into 0.
  bool ReportWouldBlock = false;

  // --- properties ---
  // Trimmed of blanks and control characters. A text that parses as a
  // dotted IPv4 address goes to IPAddress (HostName emptied); any other
  // non-empty text goes to HostName (IPAddress emptied); an empty one
  // leaves both.
  const std::string& Server() const { return FServer; }
  void SetServer(const std::string& Value);
  std::uint16_t Port = 0;
  int TimeOut = 20;  // seconds; 0 arms no countdown

  // --- events (skipped when empty) ---
  TMessageEvent OnUserMessage;   // every message above WM_SOCKETEVENT
  plat::TNotifyEvent OnResolved;    // fired by the default HostResolved
  plat::TNotifyEvent OnConnect;     // a connect ended, also when it failed
  plat::TNotifyEvent OnDisconnect;  // closed by the peer or by Close
  plat::TNotifyEvent OnTimeOut;     // the countdown ran out (socket already closed)
  plat::TNotifyEvent OnRead;        // data can be read
  plat::TNotifyEvent OnWrite;       // data can be written
  plat::TNotifyEvent OnAccept;      // a connection waits on a listening socket

  // --- operations ---
  // Opens a stream socket when none is open.
  void CreateSocket();
  // Closes the open handle (without events) and opens a fresh one.
  // Connected is left as it is.
  void ResetSocket();
  // The peer address record's address as dotted text.
  std::string AddressText() const;
  // Starts the asynchronous lookup of Name and the countdown; does nothing
  // while a lookup is pending. HostResolved runs when it ends.
  void ResolveHost(const std::string& Name);
  // Copies the address of the last successful lookup into the peer record.
  void UseResolved();
  // Peer record address from dotted text; a text that is no address gives
  // 255.255.255.255.
  void SetAddress(const std::string& Text);
  // Peer record port (host byte order in, network byte order stored).
  void SetPort(std::uint16_t Value);
  // Selects read, write, connect and close notices and connects to the peer
  // record; the outcome arrives as OnConnect. Starts the countdown.
  void Connect();
  // Binds to the peer record, selects accept notices, listens (backlog 2).
  void Listen();
  // Takes the connection waiting on Listener into this component and
  // selects read, write and close notices for it.
  void Accept(TOrvexSocket& Listener);
  // Selects read, write and close notices of a connected socket again, so
  // that what holds now (data waiting, room to send) is told anew: for a
  // connection whose notices came while nobody was listening for them.
  void SelectAgain();
  // Cancels a pending lookup, stops the countdown; with a socket open closes
  // it and fires OnDisconnect.
  virtual void Close();
  int Send(const void* Buffer, int Count);
  int SendUrgent(const void* Buffer, int Count);  // out-of-band data
  int Receive(void* Buffer, int Count);
  // Local address and port of the open socket; empty / 0 without one.
  std::string LocalAddress();
  std::uint16_t LocalPort();
  // Restarts the countdown with Seconds; 0 or less only stops it.
  void StartTimer(int Seconds);

  // --- state a descendant or a test may look at ---
  plat::HWND Handle() const { return FHandle; }
  bool LookupPending() const { return FLookupHandle != 0; }
  bool CountdownRunning() const { return FTimerId != 0; }
  const sockaddr_in& PeerAddress() const { return FPeer; }

 protected:
  // The lookup has ended; LastError holds its result. The default fires
  // OnResolved.
  virtual void HostResolved();
  void DoConnect();
  void DoDisconnect();
  // The hidden window's procedure.
  virtual void WndProc(plat::TMessage& Message);

 private:
  void SocketEvent(plat::TMessage& Message);
  void LookupDone(plat::TMessage& Message);
  void TimerTick();
  void CancelLookup();
  void CloseHandleQuietly();
  int Transfer(int result);

  plat::HWND FHandle = 0;
  sockaddr_in FPeer{};
  std::shared_ptr<plat::HostEntry> FLookupResult;
  std::uint32_t FResolvedAddress = 0;  // network byte order
  plat::LookupHandle FLookupHandle = 0;
  int FCountdown = 0;
  plat::UINT FTimerId = 0;
  std::string FServer;
};
