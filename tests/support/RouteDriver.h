#pragma once

// What the application does with a route calculator: it runs the calculator's step table in order
// (a step again while it returns 0, the next one on 1, the end on 2), keeps the progress the weights
// give, and receives the route event on a signal without owner loop (emitted at once) or with one.
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "velmarlib/journey/RouteCalculator.h"
#include "velmarlib/journey/RouteEvent.h"

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace test_support
{

class RouteDriver : public common::eventloop::ListenerBase
{
public:
    using Calculator = velmarlib::routing::RouteCalculator;

    explicit RouteDriver(common::eventloop::NotifiedBase* owner = nullptr) : m_signal(owner)
    {
        m_signal.Connect(this, &RouteDriver::_OnRoute);
    }

    common::eventloop::Signal& GetSignal() { return m_signal; }

    // Runs the steps; returns the index of the step that ended the calculation. `seconds`, when
    // given, gets the time spent in each step added.
    std::size_t Run(Calculator& calculator, std::array<double, 3>* seconds = nullptr)
    {
        calculator.SetSignal(&m_signal);
        m_progress.clear();
        int done = 0;
        for (std::size_t index = 0; index < Calculator::kSteps.size(); ++index)
        {
            const Calculator::Step& step = Calculator::kSteps[index];
            const auto started = std::chrono::steady_clock::now();
            int result = Calculator::kCallAgain;
            while ((result = (calculator.*step.operation)()) == Calculator::kCallAgain)
            {
            }
            if (seconds != nullptr)
                (*seconds)[index] +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            done += step.weight;
            m_progress.push_back(done * 100 / _TotalWeight());
            if (result == Calculator::kStop || index + 1 == Calculator::kSteps.size())
                return index;
        }
        return Calculator::kSteps.size();
    }

    // The events received, in order.
    std::vector<std::unique_ptr<velmarlib::journey::RouteEvent>>& Events() { return m_events; }
    // The progress after each step that ran, in percent of the table's weights.
    const std::vector<int>& Progress() const { return m_progress; }

    // Takes the event a loop was posted (the message's lParam), as the owner loop would deliver it.
    void Deliver(intptr_t lParam)
    {
        auto* event = reinterpret_cast<common::eventloop::Event*>(lParam);
        event->GetTargetSignal()->Emit(event);
    }

private:
    static int _TotalWeight()
    {
        int total = 0;
        for (const auto& step : Calculator::kSteps)
            total += step.weight;
        return total;
    }

    void _OnRoute(velmarlib::journey::RouteEvent* event)
    {
        // The signal deletes the event after its callbacks: keep what it carries in a copy.
        m_events.push_back(
            std::make_unique<velmarlib::journey::RouteEvent>(event->GetCode(), event->TakeRoute()));
    }

    common::eventloop::Signal m_signal;
    std::vector<std::unique_ptr<velmarlib::journey::RouteEvent>> m_events;
    std::vector<int> m_progress;
};

} // namespace test_support
