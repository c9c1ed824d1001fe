#pragma once
// The keyboard display's content: a title page with the product name and a status page with the
// player character's name, its health as "current/maximum" and a health bar.
//
// The handler opens the display through the keyboard-display kit (CEzLcd) when it is built; when
// the kit cannot open one the handler drops the kit object and stays inert, without a log line
// (the null kit says once itself that no display exists). While the display is not connected
// every operation does nothing, and the frame step costs only that connection test.
//
// The status page follows the character: the first global game signal (the player character's
// full update) fills and shows it, the second (the server's InPlay answer) shows the title page
// again, and the character's changes of health, maximum health and name rewrite its controls.
//
// Ownership: the platform object owns the one handler; the handler owns its kit object.
// Threads: the frame thread (the frame step and the game's signals run there).

#include "EngineCode/Platform/KeyboardDisplay/EzLcd.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <memory>

class G15Handler_c : public SignalTarget
{
public:
    static constexpr const char* k_ApplicationName = "Pavo Tovikins";
    static constexpr int32_t k_DisplayWidth = 160;
    static constexpr int32_t k_DisplayHeight = 43;
    // The stats the status page shows.
    static constexpr int32_t k_StatHealth = 27;
    static constexpr int32_t k_StatMaxHealth = 1;
    static constexpr int32_t k_StatName = 2000405;
    // The frame step refreshes the display when more time than this has gathered (seconds).
    static constexpr float k_RefreshInterval = 0.5f;

    // Opens the display and builds both pages; without a display the handler is inert.
    G15Handler_c();
    ~G15Handler_c() override;
    G15Handler_c(const G15Handler_c&) = delete;
    G15Handler_c& operator=(const G15Handler_c&) = delete;

    // Per frame: gathers the engine's frame time and, every half second, puts the character's
    // name on the status page while it has not been shown yet and redraws the display.
    void FrameProcess();

    // The player character's full update: fills the status page, follows the character's stats
    // and shows the page.
    void SlotUpdateStatus();
    // The server's InPlay answer: the title page again.
    void SlotShowTitle();
    // A change of stat `statId` of the character: rewrites the status page's controls for it
    // without showing the page; other stats change nothing.
    void SlotStatChanged(int32_t statId);

    // True while the handler holds an opened display.
    bool HasDisplay() const { return m_pLcd != nullptr; }
    bool IsNameShown() const { return m_bNameShown; }
    int32_t GetTitlePage() const { return m_TitlePage; }
    int32_t GetStatusPage() const { return m_StatusPage; }

private:
    bool IsActive() const;
    // Adds a page and selects it for changes; answers its index.
    int32_t AddPage();
    CEzLcd::Control AddText(CEzLcd::Alignment alignment, int32_t x, int32_t y);
    // The value text and, with a maximum other than 0, the bar.
    void WriteHealth();
    // The name control, when the character's name is not empty; answers whether it was written.
    bool WriteName();
    void SlotHealthChanged();
    void SlotMaxHealthChanged();
    void SlotNameChanged();

    std::unique_ptr<CEzLcd> m_pLcd;
    int32_t m_TitlePage = -1;
    int32_t m_StatusPage = -1;
    CEzLcd::Control m_NameText = CEzLcd::k_NoControl;
    CEzLcd::Control m_HealthLabel = CEzLcd::k_NoControl;
    CEzLcd::Control m_HealthValue = CEzLcd::k_NoControl;
    CEzLcd::Control m_HealthBar = CEzLcd::k_NoControl;
    bool m_bNameShown = false;
    float m_TimeAccumulator = 0.0f;
};
