/* The VISA C interface as this project's VISA library (libobvisa.so) implements it and as the
 * run-time binding (DynamicVisa) calls it: the standard type names, the numeric values of the
 * status codes, attributes and flags used here, and the prototypes of every VISA function, for a
 * 64-bit Linux target. Written for this project; usable from C and C++. */
#ifndef PLATFORMVISA_VISA_H
#define PLATFORMVISA_VISA_H

#include <stdarg.h>

/* Default visibility keeps a function in the dynamic symbol table even when the library is built
   with hidden symbols. A run-time binding finds functions through that table, so a prototype
   without this mark could end up as a stub in DynamicVisa. */
#define OBVISA_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Basic types. */
typedef unsigned long long ViUInt64;
/* On 64-bit Linux std::int64_t is a long, which has the same size as long long but is a different
   type. A pointer to the one does not convert to a pointer to the other without a cast, which
   matters for ViPUInt64 arguments. */
typedef signed long long ViInt64;
/* Built on int because long is 64 bits wide on this target. A ViUInt32 made from long would change
   the size of handles, counts and status codes in the binary interface. */
typedef unsigned int ViUInt32;
typedef signed int ViInt32;
typedef unsigned short ViUInt16;
typedef signed short ViInt16;
typedef unsigned char ViUInt8;
typedef signed char ViInt8;
/* Plain char, so string literals and std::string::c_str() pass without a cast. It is a different
   type from ViInt8, which is signed char. */
typedef char ViChar;
typedef unsigned char ViByte;
typedef void* ViAddr;
typedef float ViReal32;
typedef double ViReal64;
/* Sixteen bits wide, unlike C++ bool, so the address of a bool cannot stand in for the address of
   a ViBoolean. */
typedef ViUInt16 ViBoolean;

typedef ViUInt64* ViPUInt64;
typedef ViUInt32* ViPUInt32;
typedef ViInt32* ViPInt32;
typedef ViUInt16* ViPUInt16;
typedef ViInt16* ViPInt16;
typedef ViUInt8* ViPUInt8;
typedef ViAddr* ViPAddr;
/* The ViA names are the same pointer types as the ViP names above. They mark an argument as an
   array of elements rather than a single value, a difference the compiler does not check. */
typedef ViUInt64* ViAUInt64;
typedef ViUInt32* ViAUInt32;
typedef ViUInt16* ViAUInt16;
typedef ViUInt8* ViAUInt8;

typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
/* Despite the P this is the same type as ViBuf, a pointer to bytes and not a pointer to a buffer
   pointer. Functions that fill a buffer take it, while those that send data take ViConstBuf. */
typedef ViByte* ViPBuf;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;

/* Signed, so that the sign separates the outcomes: errors have the top bit set and are negative,
   while success and warning codes are zero or positive. For example 0xBFFF0011 reads as
   -1073807343, and a test for status < 0 catches it. */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViVersion;
/* A number that the library looks up in its session table, not a pointer. Zero (VI_NULL) stands
   for no object, and viClose answers it with a warning instead of an error. */
typedef ViUInt32 ViObject;
/* The same type as ViObject, as are ViFindList and ViEvent below, so the compiler accepts one in
   place of another. A handle of the wrong kind is noticed at run time, when the session is looked
   up. */
typedef ViObject ViSession;
typedef ViSession* ViPSession;
typedef ViUInt32 ViAttr;

typedef ViUInt32 ViAccessMode;
typedef ViUInt64 ViBusAddress;
/* Both address types are 64 bits wide here, so the plain and the Ex memory functions end up with
   identical signatures. */
typedef ViUInt64 ViBusAddress64;
typedef ViBusAddress* ViPBusAddress;
typedef ViBusAddress64* ViPBusAddress64;
typedef ViUInt64 ViBusSize;
/* Wide enough for any integer attribute, and for a pointer on this target, because viSetAttribute
   takes every value through this one type. viGetAttribute takes a void* instead, as the size of
   the result depends on the attribute. */
typedef ViUInt64 ViAttrState;
/* A callee that walks the list leaves it used up. A caller that needs the arguments a second time
   must make a va_copy first. */
typedef va_list ViVAList;
typedef ViUInt32 ViEventType;
typedef ViEventType* ViPEventType;
typedef ViUInt32 ViEventFilter;
typedef ViObject ViFindList;
typedef ViFindList* ViPFindList;
typedef ViObject ViEvent;
typedef ViEvent* ViPEvent;
typedef ViUInt32 ViJobId;
typedef ViJobId* ViPJobId;
typedef ViStatus (*ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

/* Plain values. */
#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
/* The count includes the terminating zero, so the longest text is 255 characters. Callers must
   provide this many characters for the description, class, expanded name and alias outputs, since
   no buffer length is passed with them. */
#define VI_FIND_BUFLEN 256
#define VI_TMO_IMMEDIATE 0x0u
/* The largest ViUInt32 value, so it must be tested for before any arithmetic on a timeout: adding
   1 to it in 32 bits wraps to 0, which is VI_TMO_IMMEDIATE. */
#define VI_TMO_INFINITE 0xFFFFFFFFu
#define VI_NO_LOCK 0
/* The two lock modes and VI_LOAD_CONFIG are separate bits of the mode passed to viOpen. Mode 5
   (exclusive lock plus configuration) is accepted there, while 3 (both locks) is refused. */
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
#define VI_SPEC_VERSION 0x00500800u

#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

#define VI_PROT_NORMAL 1

#define VI_READ_BUF 1
/* The buffer masks are single bits from 1 to 128 and can be combined in one ViUInt16. VI_READ_BUF
   | VI_WRITE_BUF gives 3, and VI_IO_IN_BUF | VI_IO_OUT_BUF gives 48. */
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128

#define VI_QUEUE 1
/* The mechanisms are single bits, and VI_ALL_MECH sets all sixteen bits of the ViUInt16 mechanism
   argument. */
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF
#define VI_EVENT_IO_COMPLETION 0x3FFF2009u
/* Event types are whole codes and not bit masks, so two of them cannot be combined with |. An
   enable or disable call names one event type, or VI_ALL_ENABLED_EVENTS where that is allowed. */
#define VI_EVENT_SERVICE_REQ 0x3FFF200Bu
#define VI_ALL_ENABLED_EVENTS 0x3FFF7FFFu

/* Attributes. */
#define VI_ATTR_RSRC_CLASS 0xBFFF0001u
/* In this list the 0xBFFF prefix marks the attributes whose value is text, and 0x3FFF the numeric
   ones. Attribute numbers and status codes overlap: 0x3FFF0004 is both VI_ATTR_RSRC_LOCK_STATE and
   VI_SUCCESS_QUEUE_EMPTY, so a bare number does not tell which is meant. */
#define VI_ATTR_RSRC_NAME 0xBFFF0002u
#define VI_ATTR_RSRC_IMPL_VERSION 0x3FFF0003u
#define VI_ATTR_RSRC_LOCK_STATE 0x3FFF0004u
#define VI_ATTR_SEND_END_EN 0x3FFF0016u
#define VI_ATTR_TERMCHAR 0x3FFF0018u
#define VI_ATTR_TMO_VALUE 0x3FFF001Au
#define VI_ATTR_IO_PROT 0x3FFF001Cu
#define VI_ATTR_RD_BUF_SIZE 0x3FFF002Bu
#define VI_ATTR_WR_BUF_SIZE 0x3FFF002Eu
#define VI_ATTR_SUPPRESS_END_EN 0x3FFF0036u
/* Switches the use of the character in VI_ATTR_TERMCHAR on or off. The two are separate
   attributes, so setting the character alone does not enable it. */
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038u
#define VI_ATTR_RSRC_SPEC_VERSION 0x3FFF0170u
/* Holds one of the VI_INTF_ numbers above, which are plain values to compare with == and not
   flags. */
#define VI_ATTR_INTF_TYPE 0x3FFF0171u
#define VI_ATTR_RSRC_MANF_NAME 0xBFFF0174u
#define VI_ATTR_INTF_NUM 0x3FFF0176u
#define VI_ATTR_TCPIP_ADDR 0xBFFF0195u
#define VI_ATTR_TCPIP_HOSTNAME 0xBFFF0196u
#define VI_ATTR_TCPIP_PORT 0x3FFF0197u
#define VI_ATTR_TCPIP_NODELAY 0x3FFF019Au
#define VI_ATTR_TCPIP_KEEPALIVE 0x3FFF019Bu

/* Completion and warning codes. */
#define VI_SUCCESS 0
/* These completion codes are positive, not zero. A caller that compares with VI_SUCCESS alone
   would take them for failures, so the general test for an error is status < 0. viDisableEvent and
   viDiscardEvents answer with such codes in normal use. */
#define VI_SUCCESS_EVENT_EN 0x3FFF0002
#define VI_SUCCESS_EVENT_DIS 0x3FFF0003
#define VI_SUCCESS_QUEUE_EMPTY 0x3FFF0004
#define VI_SUCCESS_TERM_CHAR 0x3FFF0005
/* A read that ends because the requested count was reached. More data may be waiting, so a caller
   that wants the whole message reads again. */
#define VI_SUCCESS_MAX_CNT 0x3FFF0006
#define VI_WARN_NULL_OBJECT 0x3FFF0082
/* Given by viStatusDesc for a code it has no text for. The description is filled in all the same. */
#define VI_WARN_UNKNOWN_STATUS 0x3FFF0085
#define VI_WARN_NSUP_BUF 0x3FFF0088

/* Error codes (negative as ViStatus). */
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000u)
/* The hexadecimal literal does not fit a signed int and is therefore unsigned. Without the cast
   the macro would be a large positive number, so VI_ERROR_INV_OBJECT < 0 would be false and
   comparisons with a ViStatus would mix signs. */
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000Eu)
/* An alias with the same value, so a switch cannot have a case for both names: the compiler
   rejects the duplicate label. */
#define VI_ERROR_INV_SESSION VI_ERROR_INV_OBJECT
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000Fu)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010u)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011u)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012u)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013u)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015u)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016u)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001Du)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001Eu)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001Fu)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026u)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027u)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028u)
#define VI_ERROR_INV_HNDLR_REF ((ViStatus)0xBFFF0029u)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030u)
#define VI_ERROR_RAW_WR_PROT_VIOL ((ViStatus)0xBFFF0034u)
#define VI_ERROR_RAW_RD_PROT_VIOL ((ViStatus)0xBFFF0035u)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003Cu)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003Du)
#define VI_ERROR_IO ((ViStatus)0xBFFF003Eu)
/* The answer of libobvisa.so for operations it does not offer, and also for a socket operation on
   a handle that exists but is not a socket session. */
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)
#define VI_ERROR_NIMPL_OPER ((ViStatus)0xBFFF0081u)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071u)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078u)
/* Comes from the stubs of DynamicVisa when no VISA library is bound, so it tells of the binding
   and not of an instrument. */
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009Eu)
#define VI_ERROR_INTF_NUM_NCONFIG ((ViStatus)0xBFFF00A5u)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6u)

/* Resource manager, sessions and attributes. */
OBVISA_EXPORT ViStatus viOpenDefaultRM(ViPSession vi);
OBVISA_EXPORT ViStatus viGetDefaultRM(ViPSession vi);
OBVISA_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[]);
OBVISA_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]);
OBVISA_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum);
/* In libobvisa.so each output may be null when the caller does not need it. The three text outputs
   need VI_FIND_BUFLEN characters each. */
OBVISA_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                                     ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
/* On failure libobvisa.so leaves VI_NULL in *vi, so the handle can still be given to viClose,
   which then only warns. */
OBVISA_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
OBVISA_EXPORT ViStatus viClose(ViObject vi);
OBVISA_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
OBVISA_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
OBVISA_EXPORT ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
OBVISA_EXPORT ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
OBVISA_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[]);
OBVISA_EXPORT ViStatus viUnlock(ViSession vi);
OBVISA_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
OBVISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
OBVISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
OBVISA_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType, ViPEvent outContext);
OBVISA_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
OBVISA_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);

/* Basic I/O. */
OBVISA_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId);
OBVISA_EXPORT ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId);
OBVISA_EXPORT ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol);
OBVISA_EXPORT ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
OBVISA_EXPORT ViStatus viClear(ViSession vi);

/* Formatted and buffered I/O. */
OBVISA_EXPORT ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
OBVISA_EXPORT ViStatus viFlush(ViSession vi, ViUInt16 mask);
OBVISA_EXPORT ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
/* A variadic function cannot hand its arguments on, so a wrapper with its own ... has to call the
   V form with a va_list. The same holds for the other pairs below. */
OBVISA_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
/* No size is passed for buf, so the caller alone must make it large enough for the formatted text. */
OBVISA_EXPORT ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...);
OBVISA_EXPORT ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params);
OBVISA_EXPORT ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
OBVISA_EXPORT ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);
OBVISA_EXPORT ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...);
OBVISA_EXPORT ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params);
OBVISA_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
OBVISA_EXPORT ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params);

/* Memory I/O. */
OBVISA_EXPORT ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8);
OBVISA_EXPORT ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8);
OBVISA_EXPORT ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt16 val16);
OBVISA_EXPORT ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16);
OBVISA_EXPORT ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt32 val32);
OBVISA_EXPORT ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32);
OBVISA_EXPORT ViStatus viIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt64 val64);
OBVISA_EXPORT ViStatus viOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt64 val64);
OBVISA_EXPORT ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt8 val8);
OBVISA_EXPORT ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 val8);
OBVISA_EXPORT ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt16 val16);
OBVISA_EXPORT ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 val16);
OBVISA_EXPORT ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt32 val32);
OBVISA_EXPORT ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 val32);
OBVISA_EXPORT ViStatus viIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt64 val64);
OBVISA_EXPORT ViStatus viOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt64 val64);
/* The length counts elements and not bytes: a length of 4 is 4 bytes here but 32 bytes in
   viMoveIn64. */
OBVISA_EXPORT ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8);
OBVISA_EXPORT ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8);
OBVISA_EXPORT ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16);
OBVISA_EXPORT ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16);
OBVISA_EXPORT ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32);
OBVISA_EXPORT ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32);
OBVISA_EXPORT ViStatus viMoveIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64);
OBVISA_EXPORT ViStatus viMoveOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64);
OBVISA_EXPORT ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8);
OBVISA_EXPORT ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8);
OBVISA_EXPORT ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt16 buf16);
OBVISA_EXPORT ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt16 buf16);
OBVISA_EXPORT ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt32 buf32);
OBVISA_EXPORT ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt32 buf32);
OBVISA_EXPORT ViStatus viMoveIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt64 buf64);
OBVISA_EXPORT ViStatus viMoveOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt64 buf64);
OBVISA_EXPORT ViStatus viMove(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace,
                              ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength);
OBVISA_EXPORT ViStatus viMoveAsync(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace,
                                   ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength, ViPJobId jobId);
OBVISA_EXPORT ViStatus viMoveEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace,
                                ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength);
OBVISA_EXPORT ViStatus viMoveAsyncEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth, ViUInt16 destSpace,
                                     ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength, ViPJobId jobId);
OBVISA_EXPORT ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset, ViBusSize mapSize, ViBoolean access,
                                    ViAddr suggested, ViPAddr address);
OBVISA_EXPORT ViStatus viUnmapAddress(ViSession vi);
OBVISA_EXPORT ViStatus viMapAddressEx(ViSession vi, ViUInt16 mapSpace, ViBusAddress64 mapOffset, ViBusSize mapSize, ViBoolean access,
                                      ViAddr suggested, ViPAddr address);
/* The peek and poke functions return nothing, so a failure cannot be reported through them.
   Callers have to rely on the status of the mapping call made before. */
OBVISA_EXPORT void viPeek8(ViSession vi, ViAddr address, ViPUInt8 val8);
OBVISA_EXPORT void viPoke8(ViSession vi, ViAddr address, ViUInt8 val8);
OBVISA_EXPORT void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16);
OBVISA_EXPORT void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16);
OBVISA_EXPORT void viPeek32(ViSession vi, ViAddr address, ViPUInt32 val32);
OBVISA_EXPORT void viPoke32(ViSession vi, ViAddr address, ViUInt32 val32);
OBVISA_EXPORT void viPeek64(ViSession vi, ViAddr address, ViPUInt64 val64);
OBVISA_EXPORT void viPoke64(ViSession vi, ViAddr address, ViUInt64 val64);

/* Shared memory. */
OBVISA_EXPORT ViStatus viMemAlloc(ViSession vi, ViBusSize size, ViPBusAddress offset);
/* Takes the offset that viMemAlloc stored. It is a bus address in the device's memory and not a
   pointer the program can dereference. */
OBVISA_EXPORT ViStatus viMemFree(ViSession vi, ViBusAddress offset);
OBVISA_EXPORT ViStatus viMemAllocEx(ViSession vi, ViBusSize size, ViPBusAddress64 offset);
OBVISA_EXPORT ViStatus viMemFreeEx(ViSession vi, ViBusAddress64 offset);

/* Interface-specific operations. */
OBVISA_EXPORT ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode);
OBVISA_EXPORT ViStatus viGpibControlATN(ViSession vi, ViUInt16 mode);
OBVISA_EXPORT ViStatus viGpibSendIFC(ViSession vi);
OBVISA_EXPORT ViStatus viGpibCommand(ViSession vi, ViConstBuf cmd, ViUInt32 cnt, ViPUInt32 retCnt);
OBVISA_EXPORT ViStatus viGpibPassControl(ViSession vi, ViUInt16 primAddr, ViUInt16 secAddr);
OBVISA_EXPORT ViStatus viVxiCommandQuery(ViSession vi, ViUInt16 mode, ViUInt32 cmd, ViPUInt32 response);
OBVISA_EXPORT ViStatus viAssertUtilSignal(ViSession vi, ViUInt16 line);
OBVISA_EXPORT ViStatus viAssertIntrSignal(ViSession vi, ViInt16 mode, ViUInt32 statusID);
OBVISA_EXPORT ViStatus viMapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest, ViUInt16 mode);
OBVISA_EXPORT ViStatus viUnmapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest);
OBVISA_EXPORT ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex,
                                       ViUInt16 wLength, ViConstBuf buf);
/* The count returned here is 16 bits wide, matching wLength, while the other transfer functions
   return a ViUInt32. The variable passed must have the narrower type. */
OBVISA_EXPORT ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue, ViUInt16 wIndex,
                                      ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt);

#ifdef __cplusplus
}
#endif

#endif
