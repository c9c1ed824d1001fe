#include "PavoCode/client/WebBrowser/WebBrowser.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CorePhysics/ModalDialogHelper.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <sys/random.h>

#include <atomic>

namespace
{
// The script-message channel of the page's script object.
constexpr char k_HandlerName[] = "pavoBridge";
// Events dispatched per ProcessGtkEvents at most, so a busy browser cannot hold the pump.
constexpr int32_t k_MaxEventsPerPass = 200;
// Events the shutdown works off at most.
constexpr int32_t k_MaxShutdownEvents = 2000;

std::atomic<int32_t> g_GtkState{0}; // 0 not tried, 1 running, -1 failed

std::string MakeToken()
{
    unsigned char bytes[16] = {};
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        const ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    static const char k_Hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes)
    {
        token += k_Hex[byte >> 4];
        token += k_Hex[byte & 15];
    }
    return token;
}

std::string PropertyText(JSCValue* object, const char* name)
{
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value))
    {
        char* chars = jsc_value_to_string(value);
        text = chars != nullptr ? chars : "";
        g_free(chars);
    }
    if (value != nullptr)
        g_object_unref(value);
    return text;
}
} // namespace

namespace webbrowser
{
bool InitializeGtk()
{
    int32_t state = g_GtkState.load();
    if (state == 0)
    {
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        if (state < 0)
            dbPrintf(dbCODEERROR, CodeName::Browser, "%s", "GTK could not start (no display); no browser window.\n");
        g_GtkState = state;
    }
    return state > 0;
}

bool IsGtkInitialized()
{
    return g_GtkState.load() > 0;
}

bool ProcessGtkEvents()
{
    if (!IsGtkInitialized())
        return false;
    bool any = false;
    for (int32_t count = 0; count < k_MaxEventsPerPass && g_main_context_iteration(nullptr, FALSE); ++count)
        any = true;
    return any;
}

void ShutdownGtk()
{
    if (!IsGtkInitialized())
        return;
    // The destroyed windows and the views' links to the web processes finish on this thread.
    for (int32_t count = 0; count < k_MaxShutdownEvents && g_main_context_iteration(nullptr, FALSE); ++count)
    {
    }
    gdk_display_flush(gdk_display_get_default());
}
} // namespace webbrowser

struct WebBrowserInterface::Native
{
    GtkWidget* m_pWindow = nullptr;
    WebKitWebView* m_pView = nullptr;
    WebKitUserContentManager* m_pContent = nullptr;
    // The X window that had the keyboard focus when the browser window was made (0: none known);
    // it gets the focus back when the browser goes, so the game keeps its keyboard.
    Window m_FocusBefore = 0;
};

namespace
{
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<WebBrowserInterface*>(data)->OnDocumentComplete();
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri != nullptr && !static_cast<WebBrowserInterface*>(data)->OnBeforeNavigate(uri))
    {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void OnWindowDestroy(GtkWidget*, gpointer data)
{
    static_cast<WebBrowserInterface*>(data)->OnWindowDestroyed();
}

// The X display of GTK, or null when GTK runs on another window system.
Display* GtkXDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

Window CurrentFocusWindow()
{
    Display* display = GtkXDisplay();
    if (display == nullptr)
        return 0;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    return focus == None || focus == PointerRoot ? 0 : focus;
}

// Gives the focus to `window` when it is still there and shown. The window may have gone
// meanwhile: X errors are trapped, not fatal.
void ReturnFocusTo(Window window)
{
    if (window == 0)
        return;
    Display* display = GtkXDisplay();
    if (display == nullptr)
        return;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    XFlush(display);
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* browser = static_cast<WebBrowserInterface*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (message == nullptr || !jsc_value_is_object(message))
        return;
    const std::string token = PropertyText(message, "token");
    const std::string name = PropertyText(message, "name");
    std::vector<std::string> arguments;
    JSCValue* list = jsc_value_object_get_property(message, "args");
    if (list != nullptr && jsc_value_is_array(list))
    {
        JSCValue* length = jsc_value_object_get_property(list, "length");
        const int32_t count = length != nullptr ? jsc_value_to_int32(length) : 0;
        if (length != nullptr)
            g_object_unref(length);
        // Pages pass a handful of strings; a bound keeps a hostile page from making us copy a lot.
        for (int32_t index = 0; index < count && index < 64; ++index)
        {
            JSCValue* item = jsc_value_object_get_property_at_index(list, guint(index));
            char* chars = item != nullptr ? jsc_value_to_string(item) : nullptr;
            arguments.emplace_back(chars != nullptr ? chars : "");
            g_free(chars);
            if (item != nullptr)
                g_object_unref(item);
        }
    }
    if (list != nullptr)
        g_object_unref(list);
    // The browser may be gone when this returns.
    browser->DeliverScriptCall(browser->GetCurrentAddress(), token, name, arguments);
}
} // namespace

WebBrowserInterface::WebBrowserInterface() : m_pNative(std::make_unique<Native>()), m_Token(MakeToken())
{
    ModalDialogHelper::GetModalDialogSignal().Connect(this, &WebBrowserInterface::SlotModalDialog);
}

WebBrowserInterface::~WebBrowserInterface()
{
    if (m_pNative->m_pContent != nullptr)
    {
        g_signal_handlers_disconnect_by_data(m_pNative->m_pContent, this);
        webkit_user_content_manager_unregister_script_message_handler(m_pNative->m_pContent, k_HandlerName);
    }
    if (m_pNative->m_pView != nullptr)
        g_signal_handlers_disconnect_by_data(m_pNative->m_pView, this);
    if (m_pNative->m_pWindow != nullptr)
    {
        g_signal_handlers_disconnect_by_data(m_pNative->m_pWindow, this);
        gtk_widget_destroy(m_pNative->m_pWindow);
    }
    if (m_pNative->m_pContent != nullptr)
        g_object_unref(m_pNative->m_pContent);
    ReturnFocusTo(m_pNative->m_FocusBefore);
}

bool WebBrowserInterface::Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (m_pNative->m_pWindow != nullptr)
        return true;
    if (!webbrowser::InitializeGtk())
        return false;
    Native& native = *m_pNative;
    native.m_FocusBefore = CurrentFocusWindow();
    native.m_pContent = webkit_user_content_manager_new();
    g_signal_connect(native.m_pContent, "script-message-received::pavoBridge", G_CALLBACK(OnScriptMessage), this);
    if (!webkit_user_content_manager_register_script_message_handler(native.m_pContent, k_HandlerName))
        dbPrintf(dbCODEERROR, CodeName::Browser, "%s", "WebBrowserInterface: the script channel could not be made.\n");
    InstallUserScript();
    native.m_pView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(native.m_pContent));
    g_signal_connect(native.m_pView, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(native.m_pView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    native.m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(native.m_pWindow), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(native.m_pWindow), width > 0 ? width : 1024, height > 0 ? height : 768);
    gtk_window_move(GTK_WINDOW(native.m_pWindow), x, y);
    gtk_container_add(GTK_CONTAINER(native.m_pWindow), GTK_WIDGET(native.m_pView));
    g_signal_connect(native.m_pWindow, "destroy", G_CALLBACK(OnWindowDestroy), this);
    gtk_widget_show(GTK_WIDGET(native.m_pView));
    return true;
}

void WebBrowserInterface::Navigate(const std::string& address)
{
    if (m_pNative->m_pView != nullptr)
        webkit_web_view_load_uri(m_pNative->m_pView, address.c_str());
}

void WebBrowserInterface::Show(bool show)
{
    GtkWidget* window = m_pNative->m_pWindow;
    if (window == nullptr)
        return;
    if (show)
        gtk_widget_show(window);
    else
        gtk_widget_hide(window);
}

void WebBrowserInterface::Close()
{
    if (m_bClosed || !HasWindow())
        return;
    m_bClosed = true;
    SignalWindowClosed.Emit();
}

bool WebBrowserInterface::IsVisible() const
{
    return m_pNative->m_pWindow != nullptr && gtk_widget_get_visible(m_pNative->m_pWindow);
}

bool WebBrowserInterface::HasWindow() const
{
    return m_pNative->m_pWindow != nullptr;
}

void WebBrowserInterface::AddFunction(const std::string& objectName, const std::string& functionName,
                                      webbrowser::JSCallback callback)
{
    if (!m_pJSObject)
        m_pJSObject = std::make_unique<webbrowser::JSObject>(objectName);
    if (m_pJSObject->GetName() != objectName)
        return;
    m_pJSObject->AddFunction(functionName, std::move(callback));
    InstallUserScript();
}

void WebBrowserInterface::RemoveObject(const std::string& objectName)
{
    if (!m_pJSObject || m_pJSObject->GetName() != objectName)
        return;
    m_pJSObject.reset();
    InstallUserScript();
}

void WebBrowserInterface::SetAllowedOrigin(const std::string& address, bool developerUniverse)
{
    m_AllowedOrigin = webbrowser::OriginOf(address);
    m_bDeveloperUniverse = developerUniverse;
}

webbrowser::CallResult WebBrowserInterface::DeliverScriptCall(const std::string& pageAddress, const std::string& token,
                                                              const std::string& functionName,
                                                              const std::vector<std::string>& arguments)
{
    if (token != m_Token || !webbrowser::IsOriginAllowed(pageAddress, m_AllowedOrigin, m_bDeveloperUniverse))
    {
        // The address may carry a user's query; the origin is enough to find the page.
        dbPrintf(dbCODEWARNING, CodeName::Browser, "Refused a script call from a page of origin '%s'.\n",
                 webbrowser::OriginOf(pageAddress).c_str());
        return webbrowser::CallResult::UnknownName;
    }
    if (!m_pJSObject)
        return webbrowser::CallResult::UnknownName;
    std::vector<int32_t> ids;
    if (m_pJSObject->GetIDsOfNames({functionName}, ids) != webbrowser::CallResult::Ok)
        return webbrowser::CallResult::UnknownName;
    return m_pJSObject->Invoke(ids[0], true, arguments);
}

std::string WebBrowserInterface::GetCurrentAddress() const
{
    const char* uri = m_pNative->m_pView != nullptr ? webkit_web_view_get_uri(m_pNative->m_pView) : nullptr;
    return uri != nullptr ? uri : "";
}

void WebBrowserInterface::OnDocumentComplete()
{
    if (m_bClosed)
        return;
    if (!IsVisible() && !m_bHiddenByModal)
        Show(true);
    SignalPageLoaded.Emit();
}

void WebBrowserInterface::OnWindowDestroyed()
{
    // GTK has destroyed the window and its view (the player closed it).
    m_pNative->m_pWindow = nullptr;
    m_pNative->m_pView = nullptr;
    if (m_bClosed)
        return;
    m_bClosed = true;
    SignalWindowClosed.Emit();
}

bool WebBrowserInterface::OnBeforeNavigate(const std::string& address)
{
    bool cancel = false;
    m_DispatchHandler.BeforeNavigate(address, cancel);
    return !cancel;
}

void WebBrowserInterface::SlotModalDialog(bool active)
{
    m_bHiddenByModal = active;
    Show(!active);
}

void WebBrowserInterface::InstallUserScript()
{
    WebKitUserContentManager* content = m_pNative->m_pContent;
    if (content == nullptr)
        return;
    webkit_user_content_manager_remove_all_scripts(content);
    if (!m_pJSObject)
        return;
    const std::string source =
        webbrowser::BuildUserScript(m_pJSObject->GetName(), m_pJSObject->GetFunctionNames(), k_HandlerName, m_Token);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}
