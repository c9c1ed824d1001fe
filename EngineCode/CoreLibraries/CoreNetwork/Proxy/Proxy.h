#pragma once
// Discovery of the HTTP proxy the current user has configured, for the engine's HTTP transfers.
//
// The user's setting is the environment variable "http_proxy" (else "HTTP_PROXY"), read as a
// proxy list of one entry once a leading "http://" and trailing '/' are removed. A user name and
// password in the value ("user:secret@host") are removed before anything else looks at it: they
// reach neither a log line nor the result. A value for another proxy scheme (https, socks...)
// is not an HTTP proxy and is not taken; "https_proxy" is not read; "no_proxy" is left to the
// HTTP library.
//
// Proxy lists use the system notation: entries separated by ';', each either "scheme=host[:port]"
// or a plain "host[:port]" that serves every scheme. Every step is logged in category "Proxy".
//
// Threads: any; the functions keep no state. Cost: a few short string operations.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

// Mode 0: the user's proxy setting; mode 2: every method in turn (mode 0 is the only one); any
// other mode: false. True with host and port set when an HTTP proxy was found; false leaves both
// untouched.
bool GetSystemProxy(int32_t mode, String& host, uint16_t& port);

// The HTTP proxy of a proxy list: an "http=" entry (any case) always wins and the last one counts;
// a plain entry is taken only while nothing was found. Entries parse as host and optional port
// (default 80); an entry with an invalid port or an empty host is skipped. False when no entry
// serves HTTP.
bool FindHttpProxyInList(const String& list, String& host, uint16_t& port);

// The proxy list of one proxy environment value: scheme "http://" (or none), user name and
// password, and trailing '/' removed. False (list untouched) for an empty value or another scheme.
bool ProxyListFromEnvironmentValue(const char* value, String& list);
