#pragma once
// A pusher backend for tests: remembers every initialisation and every URL pushed, and answers
// pushes with a chosen result. Installs itself for its lifetime. Thread-safe.

#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport
{
class RecordingHTTPPusher final : public HTTPPusherBackend
{
public:
    explicit RecordingHTTPPusher(bool pushResult = true) : m_PushResult(pushResult) { HTTPPusher::SetBackend(this); }
    ~RecordingHTTPPusher() override { HTTPPusher::SetBackend(nullptr); }
    RecordingHTTPPusher(const RecordingHTTPPusher&) = delete;
    RecordingHTTPPusher& operator=(const RecordingHTTPPusher&) = delete;

    void Initialize() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Initializations;
    }
    bool Push(const char* url) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Urls.emplace_back(url);
        return m_PushResult;
    }

    std::vector<std::string> Urls() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Urls;
    }
    int Initializations() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Initializations;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Urls;
    int m_Initializations = 0;
    bool m_PushResult;
};
} // namespace testsupport
