#pragma once
// The scripting functions of the test copy of the driver (libScpiSnaTest.so), for C++ tests and
// for Python through ctypes.

// A scripted code that makes the recorder throw.
constexpr int kScriptThrow = 0x7FFFFFFF;

extern "C" {
// What the recorder of handler `key` ("SENSe<n>:FREQuency") writes and returns from now on.
__attribute__((visibility("default"))) int scpiTestScript(const char* key, const void* bytes,
                                                          unsigned length, int code);
// Copies the log of recorded calls (one line each) and empties it; a buffer too small gets
// nothing and the answer is the size needed.
__attribute__((visibility("default"))) unsigned scpiTestLog(char* buffer, unsigned capacity);
__attribute__((visibility("default"))) void scpiTestReset(void);
__attribute__((visibility("default"))) void scpiTestLogging(int on);
__attribute__((visibility("default"))) unsigned scpiTestSessionCount(void);
}
