/*
 * Declares the factory that gives every request it makes the same limits, fixed at construction;
 * default limits apply when none are passed.
 */
#pragma once

#include "libs/common/network/http/HttpFactory.h"
#include "tools/rovenna_wizard/http/HttpTransferLimits.h"

// The wizard's transport factory: its requests are HttpRequestWizard objects.
class HttpFactoryWizard : public common::network::http::HttpFactory
{
public:
    explicit HttpFactoryWizard(const HttpTransferLimits& limits = HttpTransferLimits());
    ~HttpFactoryWizard() override;

    std::unique_ptr<common::network::http::HttpRequest> CreateRequest(int64_t id) override;

private:
    const HttpTransferLimits m_limits;
};
