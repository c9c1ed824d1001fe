#pragma once
// The chat-server link's switches and the chat GUI module's teleport hook, as flow control
// drives them.
//
// Narrow interface: the chat link is not there yet. The null link keeps its enable flag (so
// the switch is observable) and logs once per process, at first use, that no chat connection
// is made; the null chat GUI module's teleport does nothing but that one log line.
//
// Threads: the frame thread.

class ChatServerInterface_c
{
public:
    virtual ~ChatServerInterface_c() = default;
    // The installed link, or the null link.
    static ChatServerInterface_c& GetInstance();
    static void SetInstance(ChatServerInterface_c* link);

    // Sets the enable flag unless `demoPlayback`.
    virtual void Enable(bool demoPlayback);
    // Clears the enable flag and disconnects a connected link.
    virtual void Disable();
    // Patching finished.
    virtual void OnPatchingDone();
    bool IsEnabled() const { return m_bEnabled; }

protected:
    static void ReportMissing();
    bool m_bEnabled = false;
};

class CoreChatGUIModule
{
public:
    virtual ~CoreChatGUIModule() = default;
    static CoreChatGUIModule& GetInstance();
    static void SetInstance(CoreChatGUIModule* module);

    virtual void OnTeleport();
};
