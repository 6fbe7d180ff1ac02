// The driver's VISA functions (C linkage, the prototypes of PlatformVisa/Visa.h): six work on
// sessions, the others answer a fixed status and touch none of their arguments. The device of a
// new session comes from CreateSessionDevice, which the library linking this layer defines (the
// product's CDevice, or the test copy's recorder device).

#include "PlatformVisa/Visa.h"
#include "ScpiCore/Sessions.h"
#include "ScpiSna/Device.h"

extern "C" {

// Fails without storing a handle in vi, so the caller's variable keeps its old content. That does
// not bar viOpen, which makes no use of its sesn argument.
ViStatus viOpenDefaultRM(ViPSession vi)
{
    return VI_ERROR_SYSTEM_ERROR;
}

// Older VISA name for the same operation; it answers with the same status so that clients using
// either name see one behaviour.
ViStatus viGetDefaultRM(ViPSession vi)
{
    return VI_ERROR_SYSTEM_ERROR;
}

// No search takes place and neither the match count nor the description is written, so a caller
// has to check the status before reading them.
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    return VI_ERROR_NIMPL_OPER;
}

// Has no list to walk, since viFindRsrc never hands one out.
ViStatus viFindNext(ViFindList vi, ViChar desc[])
{
    return VI_ERROR_NIMPL_OPER;
}

// Resource names are not taken apart at this level; viOpen passes the whole string on to
// OpenResource.
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[])
{
    return VI_ERROR_NIMPL_OPER;
}

// The sesn and mode arguments are dropped, so a lock requested through the access mode has no
// effect here. Name, timeout and the output handle go on to the session layer.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    // Passes the address of the factory rather than a finished device, which keeps ScpiCore free
    // of any direct reference to the device type. CreateSessionDevice must therefore keep the
    // signature that OpenResource expects.
    return ScpiCore::OpenResource(name, timeout, vi, &ScpiSna::CreateSessionDevice);
}

// VISA lets this call close event contexts and find lists too, but no function here creates
// either, so the handles to expect are those from viOpen.
ViStatus viClose(ViObject vi)
{
    return ScpiCore::CloseSession(vi);
}

// The value travels by value as a ViAttrState, unlike viGetAttribute, which answers through a
// pointer.
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    return ScpiCore::SetSessionAttribute(vi, attrName, attrValue);
}

// The untyped pointer hides the width of the result from the compiler: the caller must supply
// storage that fits the type of the requested attribute.
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
    return ScpiCore::GetSessionAttribute(vi, attrName, attrValue);
}

// Leaves desc unwritten, so a client that prints it without testing the returned status shows
// whatever its buffer held before.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    return VI_ERROR_NIMPL_OPER;
}

// There is never a job to stop, because viReadAsync, viWriteAsync and the asynchronous moves all
// refuse to start one.
ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId)
{
    return VI_ERROR_NIMPL_OPER;
}

// No lock is taken and accessKey is not filled in. Clients sharing a device need their own mutual
// exclusion.
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[])
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viUnlock(ViSession vi)
{
    return VI_ERROR_NIMPL_OPER;
}

// Event delivery is absent as a whole: enabling, waiting and handler installation all refuse, so a
// client has to learn of completion by other means, such as a query through viWrite and viRead.
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return VI_ERROR_NIMPL_OPER;
}

// Returns at once whatever the timeout, so a loop that retries on failure would spin without
// pausing.
ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType, ViPEvent outContext)
{
    return VI_ERROR_NIMPL_OPER;
}

// The handler and userHandle are not stored, so no callback follows and the caller need not keep
// userHandle alive.
ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    return VI_ERROR_NIMPL_OPER;
}

// Status and byte count come from ReadSession unchanged. By VISA convention cnt is the room in
// buf, and the data is not null-terminated, so callers rely on retCnt for the length.
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return ScpiCore::ReadSession(vi, buf, cnt, retCnt);
}

// Starts no transfer and sets no job id, so buf may be reused as soon as this returns.
ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId)
{
    return VI_ERROR_NIMPL_OPER;
}

// The file is neither created nor opened; a client wanting a response on disk reads it with viRead
// and saves it itself.
ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

// The length comes from cnt and not from a terminator, which lets a command carry binary block
// data with zero bytes. This is the one sending path to a session, as the formatted and buffered
// writers do not lead here.
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return ScpiCore::WriteSession(vi, buf, cnt, retCnt);
}

ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

// Sends nothing to the device; a trigger has to go as a command through viWrite.
ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol)
{
    return VI_ERROR_NIMPL_OPER;
}

// Does not deliver the byte that UpdateStatusByte assembles, and leaves the output variable as it
// was.
ViStatus viReadSTB(ViSession vi, ViPUInt16 status)
{
    return VI_ERROR_NIMPL_OPER;
}

// Answers "invalid object" even for a session that is open, so this status says nothing about the
// handle. viFlush, viPrintf and viScanf do the same, while their neighbours report an
// unimplemented operation; code that compares statuses must tell the two apart.
ViStatus viClear(ViSession vi)
{
    return VI_ERROR_INV_OBJECT;
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    return VI_ERROR_INV_OBJECT;
}

// There is no formatted I/O buffer behind this layer, so nothing is queued for a later viFlush.
ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

// The variable arguments are never read, so no text is formatted or sent. Clients format into
// their own buffer and call viWrite.
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
    return VI_ERROR_INV_OBJECT;
}

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params)
{
    return VI_ERROR_NIMPL_OPER;
}

// The targets of the conversions stay unassigned, so a caller must not use them after this status.
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...)
{
    return VI_ERROR_INV_OBJECT;
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params)
{
    return VI_ERROR_NIMPL_OPER;
}

// Neither half of the query runs: no command goes out, and no response is left waiting for a later
// viRead.
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params)
{
    return VI_ERROR_NIMPL_OPER;
}

// Start of the register access group, which VISA defines for memory-mapped buses. The input calls
// leave their value unwritten, so a zero seen there is not a register reading.
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt16 val16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt32 val32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt64 val64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt64 val64)
{
    return VI_ERROR_NIMPL_OPER;
}

// The Ex variants differ in taking a 64-bit bus offset; their status matches the plain ones, so a
// client gains nothing by falling back from one form to the other.
ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt8 val8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 val8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt16 val16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 val16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt32 val32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 val32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt64 val64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt64 val64)
{
    return VI_ERROR_NIMPL_OPER;
}

// Block transfers copy no elements in either direction, whatever the length, so buf8 need not be
// sized for this call.
ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt16 buf16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt16 buf16)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt32 buf32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt32 buf32)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt64 buf64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt64 buf64)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMove(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength)
{
    return VI_ERROR_NIMPL_OPER;
}

// No job id is issued, so there is nothing to wait for or to pass to viTerminate.
ViStatus viMoveAsync(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength, ViPJobId jobId)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMoveAsyncEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength, ViPJobId jobId)
{
    return VI_ERROR_NIMPL_OPER;
}

// Produces no mapped pointer: address keeps its previous content and must not be dereferenced or
// given to the peek and poke calls.
ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset, ViBusSize mapSize, ViBoolean access, ViAddr suggested, ViPAddr address)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viUnmapAddress(ViSession vi)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMapAddressEx(ViSession vi, ViUInt16 mapSpace, ViBusAddress64 mapOffset, ViBusSize mapSize, ViBoolean access, ViAddr suggested, ViPAddr address)
{
    return VI_ERROR_NIMPL_OPER;
}

// VISA gives the peek and poke calls no return value, so this one cannot signal that it did
// nothing; val8 simply keeps what the caller put there.
void viPeek8(ViSession vi, ViAddr address, ViPUInt8 val8)
{
}

// The write is dropped silently, and a peek afterwards will not show it.
void viPoke8(ViSession vi, ViAddr address, ViUInt8 val8)
{
}

void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16)
{
}

void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16)
{
}

void viPeek32(ViSession vi, ViAddr address, ViPUInt32 val32)
{
}

void viPoke32(ViSession vi, ViAddr address, ViUInt32 val32)
{
}

void viPeek64(ViSession vi, ViAddr address, ViPUInt64 val64)
{
}

void viPoke64(ViSession vi, ViAddr address, ViUInt64 val64)
{
}

// Reserves no device memory and sets no offset, so there is nothing to give back through
// viMemFree.
ViStatus viMemAlloc(ViSession vi, ViBusSize size, ViPBusAddress offset)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMemFree(ViSession vi, ViBusAddress offset)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMemAllocEx(ViSession vi, ViBusSize size, ViPBusAddress64 offset)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viMemFreeEx(ViSession vi, ViBusAddress64 offset)
{
    return VI_ERROR_NIMPL_OPER;
}

// The GPIB calls drive no bus line and change no remote or local state.
ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viGpibControlATN(ViSession vi, ViUInt16 mode)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viGpibSendIFC(ViSession vi)
{
    return VI_ERROR_NIMPL_OPER;
}

// No command bytes are sent and retCnt is not set, not even to zero.
ViStatus viGpibCommand(ViSession vi, ViConstBuf cmd, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viGpibPassControl(ViSession vi, ViUInt16 primAddr, ViUInt16 secAddr)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viVxiCommandQuery(ViSession vi, ViUInt16 mode, ViUInt32 cmd, ViPUInt32 response)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viAssertUtilSignal(ViSession vi, ViUInt16 line)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viAssertIntrSignal(ViSession vi, ViInt16 mode, ViUInt32 statusID)
{
    return VI_ERROR_NIMPL_OPER;
}

// Makes no trigger route, so viUnmapTrigger has none to remove.
ViStatus viMapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest, ViUInt16 mode)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viUnmapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest)
{
    return VI_ERROR_NIMPL_OPER;
}

ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf)
{
    return VI_ERROR_NIMPL_OPER;
}

// Neither buf nor retCnt is filled, so a caller must not take the old count as the length of a
// reply.
ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt)
{
    return VI_ERROR_NIMPL_OPER;
}

} // extern "C"
