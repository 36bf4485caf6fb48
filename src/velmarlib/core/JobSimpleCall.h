#pragma once

#include "libs/common/thread/IJob.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace velmarlib::core
{

// A job that calls one function object once on a job thread and keeps what it returned. The call
// cannot be interrupted: Cancel refuses, and the pool may then stop the job only before its step.
// A job stopped that way keeps the "not run" result given at construction, so its user never takes
// a call that did not happen for a success.
template <class Result> class JobSimpleCall : public common::thread::IJob
{
public:
    JobSimpleCall(uint32_t typeMask, std::function<Result()> function, Result notRunResult = Result{})
        : m_typeMask(typeMask), m_result(std::move(notRunResult)), m_function(std::move(function))
    {
    }

    bool Step() override
    {
        m_result = m_function();
        m_called = true;
        return false;
    }

    uint32_t GetTypeMask() const override { return m_typeMask; }

    const Result& GetResult() const { return m_result; }
    bool WasCalled() const { return m_called; }

private:
    const uint32_t m_typeMask;
    Result m_result;
    std::function<Result()> m_function;
    bool m_called = false;
};

} // namespace velmarlib::core
