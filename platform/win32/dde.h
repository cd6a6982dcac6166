// The DDE management calls, server and client side, over a Unix domain
// stream socket per service name: <private directory>/dde/<SERVICE> (see
// private_directory.h). Service names match without regard to ASCII case,
// as on Windows; the socket file carries the name in upper case.
//
// Instances belong to the thread that made them, as on Windows. A server's
// sockets are watched by that thread's Qt event loop, so the callback runs
// on that thread from its event dispatch. While any callback of the thread
// runs, none of the thread's automation sockets is read: other clients'
// frames wait in their sockets, even when the callback pumps events, and are
// served in turn when it returns. The server has no threads of its own. A
// server holds at most 64 connections at once, and closes a connection that
// brings no complete frame within its idle limit; a client beyond the 64
// takes the place of the connection idle longest. A client on the server's
// own thread would wait for itself until its time-out.
//
// Safe forms of the transport (see dde_socket.h and dde_wire.h):
//  - the server accepts a connection only from a process of its own user,
//    and closes any other at once; the client checks the server the same way;
//  - every frame has a size limit; an oversized or malformed frame drops that
//    connection only, and the server goes on serving;
//  - registering replaces the stale socket of a dead server, and fails
//    (DdeNameService answers 0) while a live server holds the name; the
//    process keeps a record of that server (DdeServicesHeldElsewhere).
//
// "Never raises" below means: no exception leaves the call, short of memory
// exhaustion.
//
// What is not offered: wild connections (a null topic), advise, request and
// poke transactions, asynchronous transactions, Unicode string handles.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "windows_types.h"

#ifndef CALLBACK
#define CALLBACK
#endif

typedef uintptr_t ULONG_PTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;

typedef struct HSZ__* HSZ;
typedef struct HCONV__* HCONV;
typedef struct HDDEDATA__* HDDEDATA;
typedef struct tagCONVCONTEXT CONVCONTEXT;
typedef CONVCONTEXT* PCONVCONTEXT;

typedef HDDEDATA(CALLBACK* PFNCALLBACK)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                        ULONG_PTR data1, ULONG_PTR data2);

// DdeInitialize command flags.
constexpr DWORD APPCLASS_STANDARD = 0x00000000;
constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;  // no server transactions; the callback may be null

// Transaction classes and types. The server calls its callback with
// XTYP_CONNECT (hsz1 the topic, hsz2 the service; nonzero accepts),
// XTYP_CONNECT_CONFIRM (conv the new conversation, hsz1 topic, hsz2
// service), XTYP_EXECUTE (conv, hsz1 the topic, data the command text with
// its terminating zero; the result is the answer word DDE_FACK, DDE_FBUSY or
// DDE_FNOTPROCESSED) and XTYP_DISCONNECT (conv) when a confirmed
// conversation ends from the client's side or is dropped. XTYP_WILDCONNECT
// is never sent: a client must name its topic.
constexpr UINT XCLASS_BOOL = 0x1000;
constexpr UINT XCLASS_DATA = 0x2000;
constexpr UINT XCLASS_FLAGS = 0x4000;
constexpr UINT XCLASS_NOTIFICATION = 0x8000;
constexpr UINT XTYPF_NOBLOCK = 0x0002;
constexpr UINT XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
constexpr UINT XTYP_CONNECT_CONFIRM = 0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr UINT XTYP_WILDCONNECT = 0x00E0 | XCLASS_DATA | XTYPF_NOBLOCK;
constexpr UINT XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
constexpr UINT XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;

// Answer words of an execute transaction.
constexpr DWORD DDE_FACK = 0x8000;
constexpr DWORD DDE_FBUSY = 0x4000;
constexpr DWORD DDE_FNOTPROCESSED = 0x0000;

constexpr UINT DNS_REGISTER = 0x0001;
constexpr UINT DNS_UNREGISTER = 0x0002;

constexpr int CP_WINANSI = 1004;
constexpr UINT CF_TEXT = 1;
constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_BUSY = 0x4001;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400a;
constexpr UINT DMLERR_SERVER_DIED = 0x400e;
constexpr UINT DMLERR_SYS_ERROR = 0x400f;

// Makes an instance for this thread. *instance must be 0 (re-initialising
// is not offered); flags APPCLASS_STANDARD or APPCMD_CLIENTONLY; reserved
// 0. A callback is needed unless APPCMD_CLIENTONLY. DMLERR_NO_ERROR with
// *instance set, else DMLERR_INVALIDPARAMETER. Never raises.
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD flags, DWORD reserved);

// Withdraws the instance's services (their socket files are removed), ends
// its conversations without calling its callback, frees its string handles.
// FALSE for an instance that is not this thread's. Never raises.
BOOL DdeUninitialize(DWORD instance);

// A handle of the text (at most 255 characters), owned by the instance.
// Only CP_WINANSI (or 0) is offered. Each call makes a new handle. Null,
// with the instance's last error set, on failure. Never raises.
HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage);
// FALSE for a handle the instance does not own. Never raises.
BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);

// Copies the handle's text with a terminating zero into buffer (at most
// maxChars characters with the zero) and answers its length without the
// zero; with a null buffer answers the length only. 0 for a handle the
// instance does not know. Never raises.
DWORD DdeQueryString(DWORD instance, HSZ hsz, LPSTR buffer, DWORD maxChars, int codePage);

// DNS_REGISTER: announces the service (reserved must be null). Needs a Qt
// application object in the process and a server instance. Nonzero on
// success; 0, with the last error set, when the name is not a valid service
// name (see dde_socket.h), the private directory is refused, a live server
// holds the name, or a socket call fails. DNS_UNREGISTER: withdraws the
// named service, or every service of the instance when service is null;
// conversations already made go on. Never raises.
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);

// The bytes of a data handle that the library passed to the callback, and
// their number; valid until the callback returns. Null for a handle not
// live. Never raises.
LPBYTE DdeAccessData(HDDEDATA data, DWORD* size);
// FALSE for a handle not live. Never raises.
BOOL DdeUnaccessData(HDDEDATA data);

// Opens a conversation with the service on the topic (context must be
// null). Waits for the server's answer at most the instance's connect
// time-out (win32::SetDdeConnectTimeout). Null on failure with the last
// error DMLERR_NO_CONV_ESTABLISHED (no such service, refused, or time-out:
// see win32::DdeLastErrorDetail), DMLERR_INVALIDPARAMETER, or
// DMLERR_SYS_ERROR. Never raises.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context);

// XTYP_EXECUTE only: sends size bytes of data, which end with the command's
// terminating zero (at most win32::kMaxExecuteBytes), with format CF_TEXT
// (or 0) and no item, and waits at most timeoutMs for the answer word, which
// goes to *result. Nonzero when the word holds DDE_FACK; otherwise 0 with the
// last error DMLERR_NOTPROCESSED or DMLERR_BUSY (the server answered),
// DMLERR_EXECACKTIMEOUT (no answer in time: the conversation is then ended,
// since its answer would come out of turn), DMLERR_SERVER_DIED (the
// connection was lost), DMLERR_NO_CONV_ESTABLISHED (the conversation ended
// earlier) or DMLERR_INVALIDPARAMETER. Never raises.
HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type, DWORD timeoutMs,
                              DWORD* result);

// Ends a conversation of either side of this thread; FALSE for an unknown
// handle. Never raises.
BOOL DdeDisconnect(HCONV conv);

// The instance's last error, which is then reset to DMLERR_NO_ERROR;
// DMLERR_INVALIDPARAMETER for an unknown instance. Never raises.
UINT DdeGetLastError(DWORD instance);

namespace win32 {

// Why the instance's last call failed, for a person and for a program
// deciding what to tell one; not reset by DdeGetLastError.
enum class DdeFailure {
  None,
  NotProcessed,      // the server answered without DDE_FACK (busy or not processed)
  InvalidParameter,  // a bad handle, name, size or flag
  NoService,         // no server holds the name
  Refused,           // the server refused the conversation, or is another user's
  TimedOut,          // no answer within the time-out
  ServerGone,        // the connection was lost before the answer
  Unavailable,       // the name is held by a live server, or there is no event loop
  System,            // the private directory or a socket call failed
};

struct DdeErrorDetail {
  DdeFailure failure = DdeFailure::None;
  std::string text;  // one sentence; empty with DdeFailure::None
};

// The detail of the instance's last failure; InvalidParameter for an
// unknown instance. Never raises.
DdeErrorDetail DdeLastErrorDetail(DWORD instance);

// How long DdeConnect waits for the server's answer, which a server gives
// only between two callbacks. FALSE for an unknown instance. Never raises.
BOOL SetDdeConnectTimeout(DWORD instance, DWORD milliseconds);

// How long a server connection of the instance may stay without a complete
// frame before the server closes it (30 s unless set); applies to the
// connections accepted afterwards. FALSE for an unknown instance or 0
// milliseconds. Never raises.
BOOL SetDdeIdleLimit(DWORD instance, DWORD milliseconds);

// A service that a registration in this process found served by another
// live process, and that process as the kernel names the listener of its
// socket (0 when it could not be told).
struct DdeServiceHeldElsewhere {
  std::string service;  // as the registration gave it
  pid_t process = 0;
};

// The services of this process's registrations that another live process
// serves, oldest first; a name registered here since is left out. For the
// host to tell its user where commands to those names go. Never raises.
std::vector<DdeServiceHeldElsewhere> DdeServicesHeldElsewhere();

}  // namespace win32
