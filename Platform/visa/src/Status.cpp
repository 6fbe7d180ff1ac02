#include "Session.h"

namespace ObVisa {

const char* StatusText(ViStatus status)
{
    switch (status) {
    case VI_SUCCESS: return "Operation completed successfully.";
    case VI_SUCCESS_EVENT_EN: return "The event was already enabled.";
    case VI_SUCCESS_EVENT_DIS: return "The event was already disabled.";
    case VI_SUCCESS_QUEUE_EMPTY: return "The event queue was empty.";
    case VI_SUCCESS_TERM_CHAR: return "The read ended at the termination character.";
    case VI_SUCCESS_MAX_CNT: return "The read ended at the requested number of bytes.";
    case VI_WARN_NULL_OBJECT: return "The object to close was the null session.";
    case VI_WARN_UNKNOWN_STATUS: return "The status code is not known to this library.";
    case VI_WARN_NSUP_BUF: return "The buffer setting is not supported.";
    case VI_ERROR_SYSTEM_ERROR: return "Unknown system error.";
    case VI_ERROR_INV_OBJECT: return "The session or object reference is not valid.";
    case VI_ERROR_RSRC_LOCKED: return "The resource is locked by another session.";
    case VI_ERROR_INV_EXPR: return "The search expression is not valid.";
    case VI_ERROR_RSRC_NFOUND: return "The resource is not present or cannot be reached.";
    case VI_ERROR_INV_RSRC_NAME: return "The resource address is not valid.";
    case VI_ERROR_INV_ACC_MODE: return "The access mode is not valid.";
    case VI_ERROR_TMO: return "The time-out expired before the operation completed.";
    case VI_ERROR_CLOSING_FAILED: return "The session could not be closed.";
    case VI_ERROR_NSUP_ATTR: return "The attribute is not supported by this resource.";
    case VI_ERROR_NSUP_ATTR_STATE: return "The attribute value is not supported.";
    case VI_ERROR_ATTR_READONLY: return "The attribute is read-only.";
    case VI_ERROR_INV_EVENT: return "The event type is not valid.";
    case VI_ERROR_INV_MECH: return "The event mechanism is not valid.";
    case VI_ERROR_HNDLR_NINSTALLED: return "The handler is not installed.";
    case VI_ERROR_INV_HNDLR_REF: return "The handler reference is not valid.";
    case VI_ERROR_ABORT: return "The operation was aborted.";
    case VI_ERROR_RAW_WR_PROT_VIOL: return "Protocol violation while writing.";
    case VI_ERROR_RAW_RD_PROT_VIOL: return "Protocol violation while reading.";
    case VI_ERROR_ALLOC: return "Not enough memory for the operation.";
    case VI_ERROR_INV_MASK: return "The buffer mask is not valid.";
    case VI_ERROR_IO: return "An input/output error occurred.";
    case VI_ERROR_NSUP_OPER: return "The operation is not supported by this resource.";
    case VI_ERROR_USER_BUF: return "A buffer argument is not valid.";
    case VI_ERROR_INV_PARAMETER: return "A parameter is not valid.";
    case VI_ERROR_LIBRARY_NFOUND: return "A library needed by the session could not be loaded.";
    case VI_ERROR_INTF_NUM_NCONFIG: return "The interface is not configured.";
    case VI_ERROR_CONN_LOST: return "The connection to the resource was lost.";
    default: return nullptr;
    }
}

} // namespace ObVisa
