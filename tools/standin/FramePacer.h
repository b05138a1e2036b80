// The stand-in game's frame limiter, one for both ways a session asks for
// a frame rate: the command line's --fps N (PlayOptions::framesPerSecond,
// as a display's vertical sync would hold the game to it) and the
// scenario's "frame-rate N" line (Scenario::frameRate, the game's own
// limiter).
//
// The rule: a frame starts no sooner than 1/N seconds after the start of
// the frame before it; the first frame starts at once, and a frame that
// comes late is not made up for by the next ones. With both given, the
// command line's rate wins over the scenario's; with neither (0), every
// frame starts as soon as the one before it is done. While it waits, the
// game window's messages are pumped.
#pragma once

namespace StandIn
{
    class GameWindow;

    class FramePacer
    {
    public:
        // The rate the frames keep to: the option's when given, else the scenario's (0: unpaced).
        static double RateOf(double optionRate, double scenarioRate);

        FramePacer(double optionRate, double scenarioRate);

        double Rate() const { return m_Rate; }

        // Waits, pumping `window`'s messages, until the next frame's turn; call
        // it right before the frame starts.
        void Pace(GameWindow& window);

    private:
        double m_Rate = 0;
        long long m_Frequency = 0;   // the performance counter's ticks a second
        long long m_LastStart = 0;   // the performance counter when the last frame started (0: none yet)
    };
}
