// The engine's data connections: the TYPE cache, PASV and PORT, binding the
// data socket's handlers to one transfer, and the end of a transfer when
// both its final reply and the end of its data connection have come.
#include <arpa/inet.h>

#include <string>

#include "engine/data_channel_text.h"
#include "engine/orvex.h"
#include "platform/winsock_codes.h"

namespace {

const char* const kTextBadPasvReply = "Unreadable PASV reply";
const char* const kTextNoListener = "Cannot listen for the data connection";
const char* const kTextNoDataConnection = "The server made no data connection in time";

bool BeginsWith2(const std::string& Reply) { return !Reply.empty() && Reply[0] == '2'; }

}  // namespace

// ----- Transfer type -----

void TOrvex::SetType(const std::string& TypeArgument, TOrvexReplyHandler Next) {
  if (TypeArgument == LastTypeSent) {
    if (Next) Next(this, "299");
    return;
  }
  // Only a type the server accepted is remembered: until its reply came,
  // and after a refusal, the server's type is not known.
  LastTypeSent.clear();
  FTypeRequested = TypeArgument;
  FTypeNext = std::move(Next);
  SendLine("TYPE " + TypeArgument, &TOrvex::TypeReply);
}

void TOrvex::TypeReply(const std::string& Reply) {
  if (BeginsWith2(Reply)) LastTypeSent = FTypeRequested;
  TOrvexReplyHandler next = std::move(FTypeNext);
  FTypeNext = nullptr;
  if (next) next(this, Reply);
}

// ----- Opening the data channel -----

void TOrvex::OpenDataChannel(const std::string& Reply) {
  if (!BeginsWith2(Reply)) {
    FireError(errCommandFailed);
    FinishTransfer();
    return;
  }
  // Whatever an earlier transfer left behind goes now, and its handlers
  // can no longer be reached.
  EndDataConnections();
  PartialListLine.clear();
  if (Passive) {
    SendLine("PASV", &TOrvex::PasvReply);
    return;
  }
  const std::string argument = PortArgument();
  if (argument.empty()) {
    PendingErrorText = kTextNoListener;
    FireError(errDataConnection);
    FinishTransfer();
    return;
  }
  TOrvexReplyHandler next = NextStep;
  SendLine("PORT " + argument, next);
}

void TOrvex::PasvReply(const std::string& Reply) {
  if (!BeginsWith2(Reply) || !NextStep) {
    FireError(errCommandFailed);
    FinishTransfer();
    return;
  }
  if (!PasvConnect(Reply)) {
    PendingErrorText = kTextBadPasvReply;
    FireError(errCommandFailed);
    FinishTransfer();
    return;
  }
  TOrvexReplyHandler next = NextStep;
  next(this, "299");
}

bool TOrvex::PasvConnect(const std::string& Reply) {
  std::string announced;
  std::uint16_t port = 0;
  if (!ReadPasvReply(Reply, announced, port)) return false;
  PasvAnnouncedAddress = announced;
  PartialListLine.clear();
  // The data goes to the host we are talking to, whatever address the reply
  // names: a hostile server cannot point the engine at a third host, and a
  // server behind NAT that announces its private address still works.
  DataSocket->SetAddress(AddressText());
  DataSocket->SetPort(port);
  DataSocket->CreateSocket();
  DataSocket->Connect();
  return true;
}

std::string TOrvex::PortArgument() {
  // The server is told the address it reached us on; without a control
  // connection there is none.
  const std::string local = LocalAddress();
  if (local.empty() || local == "0.0.0.0") return {};
  auto failed = [this] {
    ListenSocket->OnDisconnect = nullptr;
    ListenSocket->Close();
    return std::string();
  };
  ListenSocket->SetAddress(local);
  ListenSocket->SetPort(0);
  ListenSocket->CreateSocket();
  if (ListenSocket->LastError != 0 || ListenSocket->SocketHandle == plat::INVALID_SOCKET) return failed();
  ListenSocket->Listen();
  if (ListenSocket->LastError != 0) return failed();
  const std::string address = ListenSocket->LocalAddress();
  const std::uint16_t port = ListenSocket->LocalPort();
  if (ListenSocket->LastError != 0 || port == 0 || address != local) return failed();
  PartialListLine.clear();
  // The server must connect within the data socket's time-out. Some
  // servers connect as soon as they get PORT, before their reply to it and
  // so before the step that binds the transfer's handlers has run: that
  // connection is taken at once and held for the step (BindDataHandlers
  // hands it over).
  const std::uint32_t generation = DataGeneration;
  ListenSocket->OnAccept = [this, generation](plat::TObject*) {
    if (generation != DataGeneration) return;
    if (!ServerConnected) {
      EndDataConnections();
      return;
    }
    if (FDataConnectedHandler) {
      DataAccept();
      return;
    }
    if (!TakeDataConnection()) return;
    FDataConnectionHeld = true;
    // Until the handlers are bound only its end is noted.
    DataSocket->OnDisconnect = [this, generation](plat::TObject*) {
      if (generation == DataGeneration) FHeldDataClosed = true;
    };
  };
  ListenSocket->OnTimeOut = [this, generation](plat::TObject*) {
    if (generation != DataGeneration) return;
    if (!ServerConnected) {
      EndDataConnections();
      return;
    }
    DataAcceptTimedOut();
  };
  ListenSocket->StartTimer(DataSocket->TimeOut);
  return PortCommandArgument(address, port);
}

// ----- Handlers of one transfer -----

void TOrvex::BindDataHandlers(const TDataHandlers& Handlers) {
  const std::uint32_t generation = DataGeneration;
  FTransferAnswered = false;
  FEarlyDataFailCode = 0;
  auto bind = [this, generation](void (TOrvex::*handler)()) -> plat::TNotifyEvent {
    if (!handler) return nullptr;
    return [this, generation, handler](plat::TObject*) {
      if (generation != DataGeneration) return;
      // The session this transfer belonged to has gone.
      if (!ServerConnected) {
        EndDataConnections();
        return;
      }
      (this->*handler)();
    };
  };
  DataSocket->OnRead = bind(Handlers.Read);
  DataSocket->OnWrite = bind(Handlers.Write);
  DataSocket->OnDisconnect = bind(Handlers.Closed);
  FDataConnectedHandler = Handlers.Connected;
  if (Passive) {
    DataSocket->OnConnect = bind(Handlers.Connected);
  } else {
    DataSocket->OnConnect = nullptr;
    ListenSocket->OnAccept = bind(&TOrvex::DataAccept);
    if (FDataConnectionHeld) HandOverHeldDataConnection();
  }
}

void TOrvex::HandOverHeldDataConnection() {
  FDataConnectionHeld = false;
  const bool closed = FHeldDataClosed;
  FHeldDataClosed = false;
  // Its notices came while no handler was bound: what holds now is told
  // again (data waiting, room to send).
  if (!closed) DataSocket->SelectAgain();
  const std::uint32_t generation = DataGeneration;
  if (FDataConnectedHandler) (this->*FDataConnectedHandler)();
  // A connection that the server already ended ends the transfer's data
  // as its close notice would have.
  if (closed && generation == DataGeneration && DataSocket->OnDisconnect) DataSocket->OnDisconnect(DataSocket.get());
}

bool TOrvex::TakeDataConnection(bool* Stranger) {
  if (Stranger) *Stranger = false;
  DataSocket->Accept(*ListenSocket);
  if (DataSocket->LastError != 0) return false;
  // Only the server may deliver the data; a stranger who found the port
  // first is dropped and the engine goes on waiting.
  if (DataSocket->PeerAddress().sin_addr.s_addr != PeerAddress().sin_addr.s_addr) {
    plat::TNotifyEvent closed = std::move(DataSocket->OnDisconnect);
    DataSocket->OnDisconnect = nullptr;
    DataSocket->Close();
    DataSocket->OnDisconnect = std::move(closed);
    if (Stranger) *Stranger = true;
    return false;
  }
  // One connection per transfer: stop listening (and the accept
  // time-out) at once.
  ListenSocket->OnDisconnect = nullptr;
  ListenSocket->Close();
  return true;
}

void TOrvex::DataAccept() {
  bool stranger = false;
  if (!TakeDataConnection(&stranger) && stranger) return;
  if (FDataConnectedHandler) (this->*FDataConnectedHandler)();
}

void TOrvex::DataAcceptTimedOut() {
  PendingErrorText = kTextNoDataConnection;
  EndDataConnections();
  FailSession(errDataConnection);
}

void TOrvex::DataConnected() {
  if (DataSocket->LastError == 0) {
    // A connection that comes up after ABOR went out carries nothing: the
    // abort's own replies end the operation, and no listing line or file
    // data may arrive for a transfer the user has stopped.
    if (Aborting || AbortUnderWay()) {
      EndDataConnections();
      return;
    }
    BytesTransferred = 0;
    OperationOK = true;
    PartialListLine.clear();
    Aborting = false;
    return;
  }
  if (!FTransferAnswered && !Aborting && DataSocket->LastError != plat::WSAENOTSOCK) {
    NoteEarlyDataFailure(DataSocket->LastError);
    return;
  }
  CheckDataSocketError();
}

void TOrvex::NoteEarlyDataFailure(int Code) {
  FEarlyDataFailCode = Code;
  EndDataConnections();
}

bool TOrvex::TransferCommandAnswered() {
  FTransferAnswered = true;
  if (FEarlyDataFailCode == 0) return true;
  // The server means to send or take the data, but its connection failed.
  const int code = FEarlyDataFailCode;
  FEarlyDataFailCode = 0;
  FailDataConnection(code);
  return false;
}

bool TOrvex::CheckDataSocketError() {
  const int code = DataSocket->LastError;
  if (code == 0) return false;
  if (!Aborting && code != plat::WSAENOTSOCK) FailDataConnection(code);
  return true;
}

void TOrvex::FailDataConnection(int Code) {
  PendingErrorText = FtpErrorForWinsockCode(Code).Text;
  EndDataConnections();
  FailSession(errDataConnection);
}

void TOrvex::TransferClosed() {
  ListenSocket->Close();
  if (!ReleaseLocalStream()) {
    PendingErrorText = "The local file could not be written completely";
    FireError(errWriteFailed);
  }
  FireInfo(infoTransferDone, "");
  DataEnded();
}

bool TOrvex::ReleaseLocalStream() {
  bool ok = true;
  if (LocalStream) {
    if (LocalStream->is_open()) {
      LocalStream->flush();
      ok = !LocalStream->fail();
      LocalStream->close();
      ok = ok && !LocalStream->fail();
    }
    LocalStream.reset();
  }
  OwnsLocalFile = false;
  return ok;
}

// ----- The end of a transfer -----

void TOrvex::FinalReplyCame() {
  FinalReplySeen = true;
  if (DataClosed) FinishTransfer();
}

void TOrvex::DataEnded() {
  DataClosed = true;
  if (FinalReplySeen) FinishTransfer();
}

void TOrvex::RefuseTransfer(const std::string& Reply) {
  // Whatever the data connection does now (the server closes it at once,
  // as a rule) is no failure of its own.
  EndDataConnections();
  ReleaseLocalStream();
  TransferOutcome = {transferRefused, errAccessDenied, SecretFreeText(Reply)};
  LastFailureText = TransferOutcome.Text;
  PendingErrorText = Reply.empty() ? std::string(kTextAccessDenied) : Reply;
  FireError(errAccessDenied);
  FinishTransfer();
}

void TOrvex::FinishTransfer() {
  EndDataConnections();
  FinishOperation();
}

void TOrvex::EndDataConnections() {
  ++DataGeneration;
  FDataConnectedHandler = nullptr;
  FDataConnectionHeld = false;
  FHeldDataClosed = false;
  for (TOrvexSocket* s : {DataSocket.get(), ListenSocket.get()}) {
    s->OnRead = nullptr;
    s->OnWrite = nullptr;
    s->OnDisconnect = nullptr;
    s->OnConnect = nullptr;
    s->OnAccept = nullptr;
    s->OnTimeOut = nullptr;
    s->Close();
  }
}
