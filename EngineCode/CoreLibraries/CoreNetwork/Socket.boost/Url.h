#pragma once
// Web and proxy addresses as text: scheme "://" host [":" port] ["/" path], and handing a web
// address to the desktop's browser.
//
// Ports are strict: 1 to 65535, decimal digits only. Any other port text logs (CODEERROR,
// category "Proxy") "Proxy string \"<text>\" has invalid port" and leaves the port 0, which
// callers treat as an unusable entry. A path is recognised with or without a port.
//
// Plain value class; no lock, one thread at a time.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

namespace net
{
class Url
{
public:
    Url() = default;
    // Starts empty with the port `defaultPort`, then parses `text`; a text without port keeps
    // the default.
    Url(const String& text, uint16_t defaultPort);

    // Clears every field (port 0, empty scheme, host and path), then parses `text`.
    void Set(const String& text);
    // Scheme (before "://", else "http"), host, port (after ':'), path (after the first '/'
    // behind the host, without it).
    void Parse(const String& text);
    // scheme "://" host [":" port] "/" path; the "/" is written also when the path is empty.
    String ToString() const;

    String m_Scheme;
    String m_Host;
    String m_Path;
    uint16_t m_nPort = 0;
};

// Opens a web address in the user's browser through "xdg-open" (found on PATH, started without
// a shell, the address its only argument). Only http:// and https:// addresses; an address that
// starts with '-' is refused. Blocks until xdg-open has returned; true when it ran and exited
// with status 0. Nothing is logged.
bool OpenURL(const String& address);
bool OpenURL(const Url& address);
} // namespace net

// The name the network layer's callers use for the parsed address.
using NetAddress = net::Url;
