/*
 * Creates the wizard's requests, each given the transfer limits the factory was built with.
 */
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"

#include "tools/rovenna_wizard/http/HttpRequestWizard.h"

HttpFactoryWizard::HttpFactoryWizard(const HttpTransferLimits& limits) : m_limits(limits) {}

HttpFactoryWizard::~HttpFactoryWizard() = default;

std::unique_ptr<common::network::http::HttpRequest> HttpFactoryWizard::CreateRequest(int64_t id)
{
    return std::make_unique<HttpRequestWizard>(id, m_limits);
}
