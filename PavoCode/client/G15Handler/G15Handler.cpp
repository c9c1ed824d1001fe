#include "PavoCode/client/G15Handler/G15Handler.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <cstdio>
#include <string>

namespace
{
// The query mode of the character's stat reads: the current value.
constexpr int32_t k_StatMode = 2;
} // namespace

G15Handler_c::G15Handler_c() : m_pLcd(CEzLcd::Create())
{
    if (!m_pLcd->Initialize(k_ApplicationName, k_DisplayWidth, k_DisplayHeight))
    {
        m_pLcd.reset();
        return;
    }

    m_TitlePage = AddPage();
    const CEzLcd::Control title = m_pLcd->AddText(CEzLcd::TextSize::Medium, CEzLcd::Alignment::Centre, k_DisplayWidth);
    m_pLcd->SetOrigin(title, 0, 15);
    m_pLcd->SetText(title, k_ApplicationName);

    m_StatusPage = AddPage();
    m_NameText = AddText(CEzLcd::Alignment::Centre, 0, 2);
    m_HealthLabel = AddText(CEzLcd::Alignment::Left, 0, 17);
    m_pLcd->SetText(m_HealthLabel, "Health");
    m_HealthValue = AddText(CEzLcd::Alignment::Left, 50, 17);
    m_HealthBar = m_pLcd->AddProgressBar();
    m_pLcd->SetOrigin(m_HealthBar, 0, 25);

    m_pLcd->ShowPage(m_TitlePage);
    m_pLcd->SetAsForeground(true);
    m_pLcd->Update();

    GlobalSignals& signals = GlobalSignals::GetInstance();
    signals.SignalPlayerCharacterFullUpdate.Connect(this, &G15Handler_c::SlotUpdateStatus);
    signals.SignalInPlayReceived.Connect(this, &G15Handler_c::SlotShowTitle);
}

G15Handler_c::~G15Handler_c() = default;

bool G15Handler_c::IsActive() const
{
    return m_pLcd != nullptr && m_pLcd->IsConnected();
}

int32_t G15Handler_c::AddPage()
{
    m_pLcd->AddNewPage();
    const int32_t page = m_pLcd->GetPageCount() - 1;
    m_pLcd->ModifyControlsOnPage(page);
    return page;
}

CEzLcd::Control G15Handler_c::AddText(CEzLcd::Alignment alignment, int32_t x, int32_t y)
{
    // The status texts share the display's width with what stands left of them.
    const CEzLcd::Control control = m_pLcd->AddText(CEzLcd::TextSize::Small, alignment, k_DisplayWidth - x);
    m_pLcd->SetOrigin(control, x, y);
    return control;
}

void G15Handler_c::FrameProcess()
{
    if (!IsActive())
        return;
    static thread_local uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "G15Handler_c::FrameProcess", CodeName::G15Handler);

    EngineInterface& engine = EngineInterface::Get();
    m_TimeAccumulator += engine.GetLastFrameTime();
    if (!(m_TimeAccumulator > k_RefreshInterval))
        return;
    if (!m_bNameShown && engine.HasClientCharacter())
    {
        m_pLcd->ModifyControlsOnPage(m_StatusPage);
        if (WriteName())
            m_bNameShown = true;
    }
    m_TimeAccumulator = 0.0f;
    m_pLcd->Update();
}

void G15Handler_c::SlotUpdateStatus()
{
    if (!IsActive() || !EngineInterface::Get().HasClientCharacter())
        return;
    m_pLcd->ModifyControlsOnPage(m_StatusPage);
    WriteHealth();
    WriteName();
    // Each full update would otherwise add the three connections again, and every later change
    // would rewrite the page once per update the character has had.
    GameStats::GetStatChangedSignal(k_StatHealth).ConnectUnique(this, &G15Handler_c::SlotHealthChanged);
    GameStats::GetStatChangedSignal(k_StatMaxHealth).ConnectUnique(this, &G15Handler_c::SlotMaxHealthChanged);
    GameStats::GetStatChangedSignal(k_StatName).ConnectUnique(this, &G15Handler_c::SlotNameChanged);
    m_pLcd->ShowPage(m_StatusPage);
}

void G15Handler_c::SlotShowTitle()
{
    if (!IsActive())
        return;
    m_pLcd->ShowPage(m_TitlePage);
}

void G15Handler_c::SlotStatChanged(int32_t statId)
{
    if (statId != k_StatHealth && statId != k_StatMaxHealth && statId != k_StatName)
        return;
    if (!IsActive() || !EngineInterface::Get().HasClientCharacter())
        return;
    m_pLcd->ModifyControlsOnPage(m_StatusPage);
    if (statId == k_StatName)
    {
        if (WriteName())
            m_bNameShown = true;
    }
    else
    {
        WriteHealth();
    }
}

void G15Handler_c::WriteHealth()
{
    PlayerStats& player = PlayerStats::GetInstance();
    const int32_t health = player.GetStat(k_StatHealth, k_StatMode);
    const int32_t maxHealth = player.GetStat(k_StatMaxHealth, k_StatMode);
    char text[32];
    std::snprintf(text, sizeof(text), "%i/%i", health, maxHealth);
    m_pLcd->SetText(m_HealthValue, text);
    if (maxHealth != 0)
        m_pLcd->SetProgressBarPosition(m_HealthBar, float(health) / float(maxHealth) * 100.0f);
}

bool G15Handler_c::WriteName()
{
    const std::string name = EngineInterface::Get().GetClientCharacterName();
    if (name.empty())
        return false;
    m_pLcd->SetText(m_NameText, name.c_str());
    return true;
}

void G15Handler_c::SlotHealthChanged()
{
    SlotStatChanged(k_StatHealth);
}

void G15Handler_c::SlotMaxHealthChanged()
{
    SlotStatChanged(k_StatMaxHealth);
}

void G15Handler_c::SlotNameChanged()
{
    SlotStatChanged(k_StatName);
}
