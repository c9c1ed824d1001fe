#pragma once
// The JavaScript bridge's native side, apart from the browser engine: the script object a page
// finds as a global variable (`JSObject`: named functions with dispatch ids and callbacks), the
// navigation decision of the browser's event handler (`WebformDispatchHandler`,
// `WebformDispatchImpl`: "EXECUTE://" addresses are cancelled) and the origin rule that decides
// which pages may call the script object at all.
//
// Threads: the thread that owns the browser window (the pump thread); nothing here locks except
// the process-wide dispatch-id counter, which is atomic.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace webbrowser
{
// The answers of a script call.
enum class CallResult : int32_t
{
    Ok = 0,
    UnknownName,
    MemberNotFound,
    NotAMethod,
};

using JSCallback = std::function<void(const std::vector<std::string>& arguments)>;

class JSObject
{
public:
    static constexpr int32_t k_UnknownId = -1;

    explicit JSObject(std::string name);
    JSObject(const JSObject&) = delete;
    JSObject& operator=(const JSObject&) = delete;

    const std::string& GetName() const { return m_Name; }
    // Adds `functionName` with the next process-wide dispatch id; a name registered already keeps
    // its first callback (nothing is added). Answers the function's dispatch id.
    int32_t AddFunction(const std::string& functionName, JSCallback callback);
    // Exact (case-sensitive) lookup of every name; unknown names get k_UnknownId and make the
    // answer UnknownName, while the others are still looked up.
    CallResult GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids) const;
    // Runs the function's callback with the arguments in call order. Only method calls are
    // accepted. The callback may destroy the object that owns this one: nothing of `this` is
    // touched after it returns.
    CallResult Invoke(int32_t dispatchId, bool isMethodCall, const std::vector<std::string>& arguments) const;
    // The registered function names in dispatch-id order.
    std::vector<std::string> GetFunctionNames() const;

private:
    struct Function
    {
        std::string m_Name;
        JSCallback m_Callback;
    };
    std::string m_Name;
    std::map<int32_t, Function> m_Functions;
};

// The event handler a browser reports navigations to. The base decides nothing.
class WebformDispatchHandler
{
public:
    virtual ~WebformDispatchHandler() = default;
    // `cancel` starts false; the base leaves it.
    virtual void BeforeNavigate(const std::string& address, bool& cancel);
    // An address notice without an effect.
    virtual void AddressNotice(const std::string& address);
    virtual void NavigateComplete(const std::string& address);
};

// Cancels every navigation to an "EXECUTE://" address.
class WebformDispatchImpl : public WebformDispatchHandler
{
public:
    void BeforeNavigate(const std::string& address, bool& cancel) override;
};

// True when `address` starts with "EXECUTE://", letters compared without case.
bool IsExecuteAddress(const std::string& address);

// The origin of an absolute address as "scheme://host[:port]": scheme and host lower-cased, the
// scheme's default port (http 80, https 443) dropped; every file address has the origin
// "file://". Empty when the address has no scheme or no host (file aside).
std::string OriginOf(const std::string& address);

// Whether a page at `pageAddress` may call the script object when the login page's origin is
// `allowedOrigin`: the origins must be equal and not empty, and outside developer universes the
// origin must be https.
bool IsOriginAllowed(const std::string& pageAddress, const std::string& allowedOrigin, bool developerUniverse);

// The document-start script that gives a page its script object: a global `objectName` with one
// method per function name, each forwarding its arguments as strings together with `token` to the
// script-message handler `handlerName`. Names are written as JSON string literals.
std::string BuildUserScript(const std::string& objectName, const std::vector<std::string>& functionNames,
                            const std::string& handlerName, const std::string& token);
} // namespace webbrowser
