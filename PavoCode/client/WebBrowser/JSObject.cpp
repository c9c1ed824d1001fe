#include "PavoCode/client/WebBrowser/JSObject.h"

#include <atomic>
#include <cctype>
#include <charconv>

namespace webbrowser
{
namespace
{
// Dispatch ids are unique in the process, not per object.
std::atomic<int32_t> g_NextDispatchId{1};

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void AppendJsonString(std::string& out, const std::string& text)
{
    static const char k_Hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == '<' || c == '>' || c == '&')
        {
            // Control characters and the characters that could end a script element.
            out += "\\u00";
            out += k_Hex[c >> 4];
            out += k_Hex[c & 15];
        }
        else
        {
            out += char(c);
        }
    }
    out += '"';
}
} // namespace

JSObject::JSObject(std::string name) : m_Name(std::move(name)) {}

int32_t JSObject::AddFunction(const std::string& functionName, JSCallback callback)
{
    for (const auto& [id, function] : m_Functions)
    {
        if (function.m_Name == functionName)
            return id;
    }
    const int32_t id = g_NextDispatchId.fetch_add(1);
    m_Functions.emplace(id, Function{functionName, std::move(callback)});
    return id;
}

CallResult JSObject::GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids) const
{
    CallResult result = CallResult::Ok;
    ids.assign(names.size(), k_UnknownId);
    for (size_t index = 0; index < names.size(); ++index)
    {
        for (const auto& [id, function] : m_Functions)
        {
            if (function.m_Name == names[index])
            {
                ids[index] = id;
                break;
            }
        }
        if (ids[index] == k_UnknownId)
            result = CallResult::UnknownName;
    }
    return result;
}

CallResult JSObject::Invoke(int32_t dispatchId, bool isMethodCall, const std::vector<std::string>& arguments) const
{
    if (!isMethodCall)
        return CallResult::NotAMethod;
    const auto found = m_Functions.find(dispatchId);
    if (found == m_Functions.end())
        return CallResult::MemberNotFound;
    // A copy: the callback may end the browser and with it this object.
    const JSCallback callback = found->second.m_Callback;
    if (callback)
        callback(arguments);
    return CallResult::Ok;
}

std::vector<std::string> JSObject::GetFunctionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Functions.size());
    for (const auto& [id, function] : m_Functions)
        names.push_back(function.m_Name);
    return names;
}

void WebformDispatchHandler::BeforeNavigate(const std::string&, bool&) {}

void WebformDispatchHandler::AddressNotice(const std::string&) {}

void WebformDispatchHandler::NavigateComplete(const std::string&) {}

void WebformDispatchImpl::BeforeNavigate(const std::string& address, bool& cancel)
{
    cancel = false;
    if (IsExecuteAddress(address))
        cancel = true;
}

bool IsExecuteAddress(const std::string& address)
{
    static const char k_Prefix[] = "EXECUTE://";
    const size_t length = sizeof(k_Prefix) - 1;
    if (address.size() < length)
        return false;
    for (size_t index = 0; index < length; ++index)
    {
        if (std::toupper(static_cast<unsigned char>(address[index])) != k_Prefix[index])
            return false;
    }
    return true;
}

std::string OriginOf(const std::string& address)
{
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return {};
    std::string scheme;
    for (size_t index = 0; index < schemeEnd; ++index)
    {
        const char c = LowerAscii(address[index]);
        const bool valid =
            (c >= 'a' && c <= 'z') || (index > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!valid)
            return {};
        scheme += c;
    }
    if (scheme == "file")
        return "file://";
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = address.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = address.size();
    std::string authority = address.substr(authorityStart, authorityEnd - authorityStart);
    // Credentials in the authority are not part of the origin.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority;
    std::string port;
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        int32_t number = 0;
        const auto parsed = std::from_chars(port.data(), port.data() + port.size(), number);
        if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || number <= 0 ||
            number > 65535)
            return {};
        port = std::to_string(number);
    }
    if (host.empty())
        return {};
    for (char& c : host)
        c = LowerAscii(c);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        port.clear();
    return scheme + "://" + host + (port.empty() ? std::string() : ":" + port);
}

bool IsOriginAllowed(const std::string& pageAddress, const std::string& allowedOrigin, bool developerUniverse)
{
    const std::string origin = OriginOf(pageAddress);
    if (origin.empty() || origin != OriginOf(allowedOrigin))
        return false;
    return developerUniverse || origin.rfind("https://", 0) == 0;
}

std::string BuildUserScript(const std::string& objectName, const std::vector<std::string>& functionNames,
                            const std::string& handlerName, const std::string& token)
{
    std::string script = "(function(){\n"
                         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
                         "  var handler = handlers && handlers[";
    AppendJsonString(script, handlerName);
    script += "];\n"
              "  if (!handler) return;\n"
              "  var token = ";
    AppendJsonString(script, token);
    script += ";\n"
              "  var post = handler.postMessage.bind(handler);\n"
              "  var toText = String;\n"
              "  function method(name) {\n"
              "    return function() {\n"
              "      var args = [];\n"
              "      for (var i = 0; i < arguments.length; ++i) args[i] = toText(arguments[i]);\n"
              "      post({token: token, name: name, args: args});\n"
              "    };\n"
              "  }\n"
              "  var object = {};\n";
    for (const std::string& name : functionNames)
    {
        script += "  object[";
        AppendJsonString(script, name);
        script += "] = method(";
        AppendJsonString(script, name);
        script += ");\n";
    }
    script += "  window[";
    AppendJsonString(script, objectName);
    script += "] = object;\n"
              "})();\n";
    return script;
}
} // namespace webbrowser
