#include "EngineCode/Platform/KeyboardDisplay/EzLcd.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
// No display driver exists here: nothing opens, nothing is ever connected.
class NullEzLcd final : public CEzLcd
{
public:
    bool Initialize(const char*, int32_t, int32_t) override
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            dbPrintf(dbINFO2, CodeName::G15Handler, "%s",
                     "CEzLcd: the keyboard display is not there yet; nothing is shown on a keyboard.\n");
        return false;
    }
    bool AddNewPage() override { return false; }
    int32_t GetPageCount() override { return 0; }
    void ModifyControlsOnPage(int32_t) override {}
    Control AddText(TextSize, Alignment, int32_t) override { return k_NoControl; }
    Control AddProgressBar() override { return k_NoControl; }
    void SetOrigin(Control, int32_t, int32_t) override {}
    void SetText(Control, const char*) override {}
    void SetProgressBarPosition(Control, float) override {}
    void ShowPage(int32_t) override {}
    void SetAsForeground(bool) override {}
    void Update() override {}
    bool IsConnected() override { return false; }
};

std::atomic<CEzLcd::Factory> s_Factory{nullptr};
} // namespace

std::unique_ptr<CEzLcd> CEzLcd::Create()
{
    if (const Factory factory = s_Factory.load(std::memory_order_acquire))
        return factory();
    return std::make_unique<NullEzLcd>();
}

void CEzLcd::SetFactory(Factory factory)
{
    s_Factory.store(factory, std::memory_order_release);
}
