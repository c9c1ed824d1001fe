#pragma once
// The embedded web browser window: a GTK top-level window beside the main window holding a
// WebKitGTK view. `WebBrowserInterface` is what the rest of the client uses: create, navigate,
// show, close, register script functions on the page's one script object, and two signals.
//
// Pages call the script object (a global variable installed by a document-start script in the
// top frame of every page load, so reloads and navigations inside the page get it again); its
// methods post to a script-message handler, and the registered callback runs with the arguments
// as strings. Calls are honoured only from pages whose origin is the allowed origin
// (SetAllowedOrigin; https outside developer universes) and only when they carry this browser's
// token, which a page of another origin framed inside cannot read. Navigations to "EXECUTE://"
// addresses are cancelled.
//
// While a modal dialog is up (ModalDialogHelper) the window is hidden; it comes back when the
// last one ends.
//
// Threads: the pump thread only. GTK is initialised there on first use and its main context is
// iterated without blocking by ProcessGtkEvents, which the platform's event pump calls once per
// pass; every callback (page loaded, window closed, script calls) runs inside that call.
// Ownership: the interface owns its window and view; destroying it destroys both and gives the
// keyboard focus back to the window that had it when Create made the window (X11; when that
// window is still shown). A callback may destroy the interface.

#include "PavoCode/client/WebBrowser/JSObject.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <memory>
#include <string>

namespace webbrowser
{
// Initialises GTK on the calling thread once; false (logged once) without a display.
bool InitializeGtk();
bool IsGtkInitialized();
// Dispatches what GTK has pending, without blocking (at most a bounded number of events per
// call); nothing before InitializeGtk succeeded. Answers whether anything was dispatched.
bool ProcessGtkEvents();
// The orderly end of the browser's library state on its thread (the pump thread), after every
// browser is gone: works off what GTK still has pending for the destroyed windows and their web
// views (at most a bounded number of events), so nothing of them is left for another thread or
// for the process exit. Nothing before InitializeGtk succeeded.
void ShutdownGtk();
} // namespace webbrowser

class WebBrowserInterface : public SignalTarget
{
public:
    WebBrowserInterface();
    ~WebBrowserInterface() override;
    WebBrowserInterface(const WebBrowserInterface&) = delete;
    WebBrowserInterface& operator=(const WebBrowserInterface&) = delete;

    // Creates the window (not shown yet; it shows itself when a page has loaded). False (logged)
    // when GTK cannot start or the window cannot be made.
    bool Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height);
    void Navigate(const std::string& address);
    void Show(bool show);
    // Marks the browser closed and emits SignalWindowClosed, once per window.
    void Close();
    bool IsClosed() const { return m_bClosed; }
    bool IsVisible() const;
    bool HasWindow() const;

    // The first call creates the script object with `objectName`; functions of other object names
    // are ignored; a function name registered already keeps its first callback.
    void AddFunction(const std::string& objectName, const std::string& functionName, webbrowser::JSCallback callback);
    void RemoveObject(const std::string& objectName);
    const webbrowser::JSObject* GetScriptObject() const { return m_pJSObject.get(); }

    // The origin whose pages may call the script object (see OriginOf); empty allows none. Other
    // origins than https are allowed only with `developerUniverse`.
    void SetAllowedOrigin(const std::string& address, bool developerUniverse);
    const std::string& GetAllowedOrigin() const { return m_AllowedOrigin; }

    // A script call as it arrives from a page: checked against the page address, the token and
    // the script object, then run. Answers the call's result (UnknownName when refused).
    webbrowser::CallResult DeliverScriptCall(const std::string& pageAddress, const std::string& token,
                                             const std::string& functionName,
                                             const std::vector<std::string>& arguments);
    const std::string& GetToken() const { return m_Token; }

    // The address of the page shown (empty before the first load).
    std::string GetCurrentAddress() const;

    // A page finished loading.
    Signal<void> SignalPageLoaded;
    // The window was closed (by Close or by the player).
    Signal<void> SignalWindowClosed;

    // The engine side's reactions, public for the engine callbacks (and tests without a display).
    void OnDocumentComplete();
    void OnWindowDestroyed();
    bool OnBeforeNavigate(const std::string& address);

private:
    struct Native;
    void SlotModalDialog(bool active);
    void InstallUserScript();

    std::unique_ptr<Native> m_pNative;
    std::unique_ptr<webbrowser::JSObject> m_pJSObject;
    webbrowser::WebformDispatchImpl m_DispatchHandler;
    std::string m_AllowedOrigin;
    std::string m_Token;
    bool m_bDeveloperUniverse = false;
    bool m_bClosed = false;
    bool m_bHiddenByModal = false;
};
