// Hiding nodes of the player's body for one world update: a node is shrunk to
// a local scale of 0.001 right before the game rebuilds the world transforms
// and given its scale back right after, so the game's own data is left as it
// was while the frame's world transforms keep the node hidden.
#pragma once

#include <array>
#include <cstddef>

namespace Lorvane
{
    // The nodes shrunk now, with the scales they had. Process-wide; at unload
    // every scale it still holds is written back.
    //
    // At most six nodes are hidden per frame (two upper arms, head or neck,
    // three equipment nodes), so the entries live in a fixed array: a frame
    // allocates nothing. A node that finds the list full is left as it is
    // rather than shrunk without a record.
    class HiddenNodeList
    {
    public:
        static constexpr std::size_t kCapacity = 16;

        static HiddenNodeList& Get();

        HiddenNodeList() = default;
        ~HiddenNodeList() { RestoreAll(); }
        HiddenNodeList(const HiddenNodeList&) = delete;
        HiddenNodeList& operator=(const HiddenNodeList&) = delete;

        // Shrinks the node when its local scale, compared in double
        // precision, is above 0.002 and records the old scale; a node at
        // 0.002 or below (shrunk by the game or by someone else) is neither
        // touched nor recorded. True when the node was shrunk.
        bool Hide(void* node);
        // Writes every saved scale back, in order, and empties the list.
        void RestoreAll();

        std::size_t Size() const { return m_Count; }

        static constexpr float kHiddenScale = 0.001f;
        static constexpr double kHiddenThreshold = 0.002;

    private:
        struct Entry
        {
            void* node;
            float scale;
        };
        std::array<Entry, kCapacity> m_Entries{};
        std::size_t m_Count = 0;
    };
}
