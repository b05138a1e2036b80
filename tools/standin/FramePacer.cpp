/*
 * Spaces frame starts by a fixed number of performance-counter ticks, leaving the remaining time
 * to the window's wait.
 */
#include "FramePacer.h"

#include <windows.h>

#include "GameWindow.h"

namespace StandIn
{
    double FramePacer::RateOf(double optionRate, double scenarioRate)
    {
        // A negative rate counts as not given.
        return optionRate > 0 ? optionRate : scenarioRate > 0 ? scenarioRate : 0;
    }

    FramePacer::FramePacer(double optionRate, double scenarioRate) : m_Rate(RateOf(optionRate, scenarioRate))
    {
        LARGE_INTEGER rate;
        ::QueryPerformanceFrequency(&rate);
        m_Frequency = rate.QuadPart;
    }

    void FramePacer::Pace(GameWindow& window)
    {
        if (m_Rate <= 0)
            return;
        // Rounded down to whole ticks: 10,000,000 ticks a second at 60 frames gives 166,666.
        const LONGLONG period = static_cast<LONGLONG>(static_cast<double>(m_Frequency) / m_Rate);
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        if (m_LastStart != 0 && now.QuadPart < m_LastStart + period)
        {
            window.Wait(static_cast<double>(m_LastStart + period - now.QuadPart) / static_cast<double>(m_Frequency));
            ::QueryPerformanceCounter(&now);
        }
        // Uses the clock read after the wait, so an overlong wait also delays the next frame's
        // turn.
        m_LastStart = now.QuadPart;
    }
}
