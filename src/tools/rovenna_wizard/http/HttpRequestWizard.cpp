#include "tools/rovenna_wizard/http/HttpRequestWizard.h"

HttpRequestWizard::HttpRequestWizard(int64_t id, const HttpTransferLimits& limits)
    : HttpRequest(id), m_worker(this, limits)
{
}

HttpRequestWizard::~HttpRequestWizard()
{
    m_worker.RequestCancel();
}

bool HttpRequestWizard::Start()
{
    if (m_worker.CreateThread())
        return true;
    // A thread that exists but did not come up in time may still run: it must find the request
    // alive and end it itself, as cancelled.
    if (m_worker.IsAbandoned())
    {
        m_worker.RequestCancel();
        return true;
    }
    return false;
}

bool HttpRequestWizard::Cancel()
{
    return m_worker.RequestCancel();
}
