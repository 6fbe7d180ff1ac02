// The exported VISA functions.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PlatformVisa/Visa.h"
#include "ResourceName.h"
#include "Session.h"

using ObVisa::ResourceName;
using ObVisa::Session;
using ObVisa::SessionTable;

namespace {

// Gives the session behind a handle if it is of the wanted kind, else null. Null covers both an
// unknown handle and one of another kind, so callers that must tell these apart look the handle up
// again. The returned shared_ptr keeps the session object alive for the whole call, even if
// another thread closes the handle meanwhile.
std::shared_ptr<Session> FindSession(ViObject handle, Session::Kind kind)
{
    auto s = SessionTable::Instance().Find(handle);
    return (s && s->kind() == kind) ? s : nullptr;
}

// Writes a text into a caller's buffer of VI_FIND_BUFLEN characters, cut to fit and terminated in
// every case.
void CopyText(ViChar* out, const std::string& text)
{
    // Null means the caller does not want this text. viParseRsrc depends on this when it passes
    // null for all three texts.
    if (!out)
        return;
    // One place is kept for the terminator. A text of 300 characters is cut to 255 with the zero
    // at out[255]. A text of 5 writes six characters and leaves the rest of the buffer alone.
    const std::size_t n = std::min<std::size_t>(text.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A read or write on a socket session: checks the session and the buffer, runs `transfer` and
// reports the count moved (0 when nothing ran).
template <class Buffer, class Operation>
ViStatus Transfer(ViSession vi, Buffer buf, ViUInt32 cnt, ViPUInt32 retCnt, Operation transfer)
{
    // Cleared before the checks, so a caller that reads the count after a refused call finds 0 and
    // not an old value.
    if (retCnt)
        *retCnt = 0;
    // Holding the session in s keeps it alive while the transfer waits on the socket.
    auto s = FindSession(vi, Session::Kind::Socket);
    // The second lookup picks the error: a resource manager handle exists but cannot transfer data
    // (VI_ERROR_NSUP_OPER), while a handle missing from the table gives VI_ERROR_INV_OBJECT.
    if (!s)
        return SessionTable::Instance().Find(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
    // A null buffer is refused only when there is something to move. With a count of 0 the call
    // goes on to the session.
    if (!buf && cnt != 0)
        return VI_ERROR_USER_BUF;
    // A local count gives the operation a place to write even when the caller passed null for
    // retCnt.
    ViUInt32 done = 0;
    const ViStatus status = transfer(*s, done);
    // Stored whatever the status is, so a transfer that fails part way, for example by a timeout,
    // can still report the bytes it counted.
    if (retCnt)
        *retCnt = done;
    return status;
}

} // namespace

extern "C" {

// Every call creates a new resource manager session with its own entry in the table, so each
// handle obtained here has to be closed by its caller. The parent is VI_NULL because nothing
// stands above a manager.
ViStatus viOpenDefaultRM(ViPSession vi)
{
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    *vi = SessionTable::Instance().Add(std::make_shared<Session>(Session::Kind::ResourceManager, VI_NULL));
    return VI_SUCCESS;
}

// Checks its arguments and then reports that nothing was found, so callers fall back to addresses
// typed in or configured.
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    // All outputs are reset before the first check. Whichever error follows, the caller sees no
    // list, a count of 0 and an empty description.
    if (vi)
        *vi = VI_NULL;
    if (retCnt)
        *retCnt = 0;
    if (desc)
        desc[0] = '\0';
    // The session is checked before the expression, so a bad handle together with a null
    // expression gives VI_ERROR_INV_OBJECT.
    if (!FindSession(sesn, Session::Kind::ResourceManager))
        return VI_ERROR_INV_OBJECT;
    if (!expr)
        return VI_ERROR_INV_EXPR;
    // There is no instrument list to search: socket resources are named by their address.
    return VI_ERROR_RSRC_NFOUND;
}

// viFindRsrc hands out no find list, so there is none to step through.
ViStatus viFindNext(ViFindList, ViChar[]) { return VI_ERROR_NSUP_OPER; }

// Parses an address without connecting and reports its parts. The outputs are written only after
// the parse succeeds. On an error they keep their old contents, unlike in viOpen, so callers must
// check the status first.
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                       ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[])
{
    if (!FindSession(rmSesn, Session::Kind::ResourceManager))
        return VI_ERROR_INV_OBJECT;
    // Has to come before the parser, which takes its text as a string and cannot be given a null
    // pointer.
    if (!rsrcName)
        return VI_ERROR_INV_RSRC_NAME;
    ResourceName name;
    // The parser's own status is passed on unchanged. The fuzzer compares the two and expects them
    // to be equal for the same text.
    const ViStatus status = ObVisa::ParseResourceName(rsrcName, name);
    if (status != VI_SUCCESS)
        return status;
    if (intfType)
        *intfType = name.InterfaceType();
    if (intfNum)
        *intfNum = name.board;
    CopyText(rsrcClass, name.ClassName());
    // The full form is shorter than VI_FIND_BUFLEN, a rule the fuzzer checks for each address that
    // parses, so CopyText does not cut it. A cut name could no longer be passed back to viOpen.
    CopyText(expandedUnaliasedName, name.Canonical());
    CopyText(aliasIfExists, "");
    return VI_SUCCESS;
}

// The short form shares all checks and parsing with viParseRsrcEx, and the null texts are skipped
// by CopyText.
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

// Opens a socket session in a fixed order: check the arguments, parse the address, connect, enter
// the session in the table, and hand out the handle last. A failure at any step leaves *vi at
// VI_NULL.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    if (vi)
        *vi = VI_NULL;
    // Comes before the test of vi, so with both a bad manager handle and a null output the caller
    // gets VI_ERROR_INV_OBJECT.
    if (!FindSession(sesn, Session::Kind::ResourceManager))
        return VI_ERROR_INV_OBJECT;
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    if (!name)
        return VI_ERROR_INV_RSRC_NAME;
    constexpr ViAccessMode known = VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG;
    // Refuses unknown bits and the two lock kinds together. The known bits add up to 7: mode 8
    // fails the first test, mode 3 the second, and 0, 1, 2, 4, 5 and 6 pass.
    if ((mode & ~known) != 0 || (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
        return VI_ERROR_INV_ACC_MODE;
    ResourceName parsed;
    const ViStatus status = ObVisa::ParseResourceName(name, parsed);
    if (status != VI_SUCCESS)
        return status;
    // The session is not in the table while it connects, so no other call can reach it half open.
    // If connecting fails, the shared_ptr releases it on return and no handle has to be taken
    // back.
    auto session = std::make_shared<Session>(Session::Kind::Socket, sesn);
    // Anything but VI_SUCCESS ends the call, a positive warning included.
    const ViStatus connected = session->Connect(parsed, mode, timeout);
    if (connected != VI_SUCCESS)
        return connected;
    // The resource manager may have been closed meanwhile; then the new session goes with it.
    const ViSession handle = SessionTable::Instance().Add(session);
    // The check has to follow Add. Done before it, a manager closed between the two steps would
    // leave a session in the table without its parent. Done after, a later close of the manager
    // finds the session already entered.
    if (!FindSession(sesn, Session::Kind::ResourceManager)) {
        // The result is ignored, as the handle may already be gone with the manager.
        SessionTable::Instance().Close(handle);
        return VI_ERROR_INV_OBJECT;
    }
    *vi = handle;
    return VI_SUCCESS;
}

// Closes any kind of handle. VI_NULL gives a positive warning, so clean-up code may pass a handle
// that was never opened. A handle that is not in the table is an error.
ViStatus viClose(ViObject vi)
{
    if (vi == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    return SessionTable::Instance().Close(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

// Uses the table directly instead of FindSession, so both managers and sockets are accepted, and
// the session itself decides which attributes it supports.
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    auto s = SessionTable::Instance().Find(vi);
    return s ? s->SetAttribute(attrName, attrValue) : VI_ERROR_INV_OBJECT;
}

// The output pointer is untyped here, so the attribute number alone tells how many bytes are
// written. The caller must pass a variable of the type that belongs to the attribute.
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    auto s = SessionTable::Instance().Find(vi);
    return s ? s->GetAttribute(attrName, attrValue) : VI_ERROR_INV_OBJECT;
}

// The handle is ignored, so a status can be explained even when no session could be opened.
ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[])
{
    if (!desc)
        return VI_ERROR_USER_BUF;
    const char* text = ObVisa::StatusText(status);
    // A null text means the code is not known, and the code itself is then put into the message
    // below.
    if (text) {
        CopyText(desc, text);
        return VI_SUCCESS;
    }
    char unknown[64];
    // The cast matches the unsigned argument that %X expects and shows a negative status by its
    // bits: -1 prints as 0xFFFFFFFF. The text takes 31 characters and a terminator, so 64 are
    // enough.
    std::snprintf(unknown, sizeof unknown, "Unknown status code 0x%08X.", static_cast<unsigned>(status));
    CopyText(desc, unknown);
    // A warning and not an error, because desc holds a usable text.
    return VI_WARN_UNKNOWN_STATUS;
}

// Operations without support answer at once and do not look at the handle, so an invalid one also
// gives VI_ERROR_NSUP_OPER. They are still exported, so a binding finds the function and does not
// count it as missing.
ViStatus viTerminate(ViObject, ViUInt16, ViJobId) { return VI_ERROR_NSUP_OPER; }
ViStatus viLock(ViSession, ViAccessMode, ViUInt32, ViConstKeyId, ViChar[]) { return VI_ERROR_NSUP_OPER; }
ViStatus viUnlock(ViSession) { return VI_ERROR_NSUP_OPER; }
ViStatus viEnableEvent(ViSession, ViEventType, ViUInt16, ViEventFilter) { return VI_ERROR_NSUP_OPER; }

// No event is ever enabled or queued, so disabling and discarding always find nothing to do;
// clients switch every event off this way before they close a session.
ViStatus viDisableEvent(ViSession vi, ViEventType, ViUInt16)
{
    // The kind of session does not matter here, so a resource manager handle is accepted too. The
    // code returned for a valid handle is positive, and callers must not compare it with
    // VI_SUCCESS.
    return SessionTable::Instance().Find(vi) ? VI_SUCCESS_EVENT_DIS : VI_ERROR_INV_OBJECT;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType, ViUInt16)
{
    return SessionTable::Instance().Find(vi) ? VI_SUCCESS_QUEUE_EMPTY : VI_ERROR_INV_OBJECT;
}

// Returns without waiting, whatever the timeout, and leaves both outputs unwritten. A loop that
// polls with this call must stop on the error or it will spin.
ViStatus viWaitOnEvent(ViSession, ViEventType, ViUInt32, ViPEventType, ViPEvent) { return VI_ERROR_NSUP_OPER; }
ViStatus viInstallHandler(ViSession, ViEventType, ViHndlr, ViAddr) { return VI_ERROR_NSUP_OPER; }
ViStatus viUninstallHandler(ViSession, ViEventType, ViHndlr, ViAddr) { return VI_ERROR_NSUP_OPER; }

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // The lambda refers to the arguments of this function. That works because Transfer runs it
    // before returning and does not keep it.
    return Transfer(vi, buf, cnt, retCnt,
                    [&](Session& s, ViUInt32& done) { return s.Read(buf, cnt, done); });
}

// No job is started and the job number is not written, so there is nothing for viTerminate to
// stop.
ViStatus viReadAsync(ViSession, ViPBuf, ViUInt32, ViPJobId) { return VI_ERROR_NSUP_OPER; }
// Does not touch the count, unlike viRead, which clears it first.
ViStatus viReadToFile(ViSession, ViConstString, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // Transfer is a template on the buffer type so that this const buffer and the writable one of
    // viRead can share the same checks.
    return Transfer(vi, buf, cnt, retCnt,
                    [&](Session& s, ViUInt32& done) { return s.Write(buf, cnt, done); });
}

ViStatus viWriteAsync(ViSession, ViConstBuf, ViUInt32, ViPJobId) { return VI_ERROR_NSUP_OPER; }
ViStatus viWriteFromFile(ViSession, ViConstString, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viAssertTrigger(ViSession, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viReadSTB(ViSession, ViPUInt16) { return VI_ERROR_NSUP_OPER; }

ViStatus viClear(ViSession vi)
{
    auto s = FindSession(vi, Session::Kind::Socket);
    // The same distinction as in Transfer: an existing handle of another kind is unsupported, a
    // missing one is invalid.
    if (!s)
        return SessionTable::Instance().Find(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
    return s->Clear();
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    auto s = FindSession(vi, Session::Kind::Socket);
    if (!s)
        return SessionTable::Instance().Find(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
    // Mask and size are passed on unchecked, so the session has to judge them.
    return s->SetBuffer(mask, size);
}

ViStatus viFlush(ViSession, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viBufWrite(ViSession, ViConstBuf, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viBufRead(ViSession, ViPBuf, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
// The formatted functions never look at their variable arguments, so nothing is sent and no scan
// target is written.
ViStatus viPrintf(ViSession, ViConstString, ...) { return VI_ERROR_NSUP_OPER; }
ViStatus viVPrintf(ViSession, ViConstString, ViVAList) { return VI_ERROR_NSUP_OPER; }
ViStatus viSPrintf(ViSession, ViPBuf, ViConstString, ...) { return VI_ERROR_NSUP_OPER; }
ViStatus viVSPrintf(ViSession, ViPBuf, ViConstString, ViVAList) { return VI_ERROR_NSUP_OPER; }
ViStatus viScanf(ViSession, ViConstString, ...) { return VI_ERROR_NSUP_OPER; }
ViStatus viVScanf(ViSession, ViConstString, ViVAList) { return VI_ERROR_NSUP_OPER; }
ViStatus viSScanf(ViSession, ViConstBuf, ViConstString, ...) { return VI_ERROR_NSUP_OPER; }
ViStatus viVSScanf(ViSession, ViConstBuf, ViConstString, ViVAList) { return VI_ERROR_NSUP_OPER; }
ViStatus viQueryf(ViSession, ViConstString, ViConstString, ...) { return VI_ERROR_NSUP_OPER; }
ViStatus viVQueryf(ViSession, ViConstString, ViConstString, ViVAList) { return VI_ERROR_NSUP_OPER; }

// Register and memory access has no meaning for a socket. The value behind the output pointer
// stays as it was, so callers must check the status before using it.
ViStatus viIn8(ViSession, ViUInt16, ViBusAddress, ViPUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut8(ViSession, ViUInt16, ViBusAddress, ViUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn16(ViSession, ViUInt16, ViBusAddress, ViPUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn32(ViSession, ViUInt16, ViBusAddress, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut32(ViSession, ViUInt16, ViBusAddress, ViUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn64(ViSession, ViUInt16, ViBusAddress, ViPUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut64(ViSession, ViUInt16, ViBusAddress, ViUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn8Ex(ViSession, ViUInt16, ViBusAddress64, ViPUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut8Ex(ViSession, ViUInt16, ViBusAddress64, ViUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn16Ex(ViSession, ViUInt16, ViBusAddress64, ViPUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut16Ex(ViSession, ViUInt16, ViBusAddress64, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn32Ex(ViSession, ViUInt16, ViBusAddress64, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut32Ex(ViSession, ViUInt16, ViBusAddress64, ViUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viIn64Ex(ViSession, ViUInt16, ViBusAddress64, ViPUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viOut64Ex(ViSession, ViUInt16, ViBusAddress64, ViUInt64) { return VI_ERROR_NSUP_OPER; }
// The block moves leave the caller's buffer untouched.
ViStatus viMoveIn8(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut8(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn16(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut16(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn32(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut32(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn64(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut64(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViAUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn8Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut8Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt8) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn16Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut16Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn32Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut32Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveIn64Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viMoveOut64Ex(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViAUInt64) { return VI_ERROR_NSUP_OPER; }
ViStatus viMove(ViSession, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16, ViBusSize)
{
    return VI_ERROR_NSUP_OPER;
}
ViStatus viMoveAsync(ViSession, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16, ViBusSize, ViPJobId)
{
    return VI_ERROR_NSUP_OPER;
}
ViStatus viMoveEx(ViSession, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64, ViUInt16, ViBusSize)
{
    return VI_ERROR_NSUP_OPER;
}
ViStatus viMoveAsyncEx(ViSession, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64, ViUInt16, ViBusSize,
                       ViPJobId)
{
    return VI_ERROR_NSUP_OPER;
}
ViStatus viMapAddress(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViBoolean, ViAddr, ViPAddr) { return VI_ERROR_NSUP_OPER; }
ViStatus viUnmapAddress(ViSession) { return VI_ERROR_NSUP_OPER; }
ViStatus viMapAddressEx(ViSession, ViUInt16, ViBusAddress64, ViBusSize, ViBoolean, ViAddr, ViPAddr) { return VI_ERROR_NSUP_OPER; }

// No address is ever mapped, so there is nothing to read or write.
void viPeek8(ViSession, ViAddr, ViPUInt8) {}
// With no status to return, a poke is dropped silently and a peek leaves the caller's variable
// unchanged. The refusal has already been reported by viMapAddress.
void viPoke8(ViSession, ViAddr, ViUInt8) {}
void viPeek16(ViSession, ViAddr, ViPUInt16) {}
void viPoke16(ViSession, ViAddr, ViUInt16) {}
void viPeek32(ViSession, ViAddr, ViPUInt32) {}
void viPoke32(ViSession, ViAddr, ViUInt32) {}
void viPeek64(ViSession, ViAddr, ViPUInt64) {}
void viPoke64(ViSession, ViAddr, ViUInt64) {}

// The offset is not written on this refusal, so there is nothing to pass to viMemFree.
ViStatus viMemAlloc(ViSession, ViBusSize, ViPBusAddress) { return VI_ERROR_NSUP_OPER; }
ViStatus viMemFree(ViSession, ViBusAddress) { return VI_ERROR_NSUP_OPER; }
ViStatus viMemAllocEx(ViSession, ViBusSize, ViPBusAddress64) { return VI_ERROR_NSUP_OPER; }
ViStatus viMemFreeEx(ViSession, ViBusAddress64) { return VI_ERROR_NSUP_OPER; }
ViStatus viGpibControlREN(ViSession, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viGpibControlATN(ViSession, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viGpibSendIFC(ViSession) { return VI_ERROR_NSUP_OPER; }
ViStatus viGpibCommand(ViSession, ViConstBuf, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viGpibPassControl(ViSession, ViUInt16, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viVxiCommandQuery(ViSession, ViUInt16, ViUInt32, ViPUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viAssertUtilSignal(ViSession, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viAssertIntrSignal(ViSession, ViInt16, ViUInt32) { return VI_ERROR_NSUP_OPER; }
ViStatus viMapTrigger(ViSession, ViInt16, ViInt16, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viUnmapTrigger(ViSession, ViInt16, ViInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus viUsbControlOut(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViConstBuf) { return VI_ERROR_NSUP_OPER; }
// Neither the buffer nor the count is written, so a caller must not read the count after this
// error.
ViStatus viUsbControlIn(ViSession, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViPBuf, ViPUInt16)
{
    return VI_ERROR_NSUP_OPER;
}

} // extern "C"
