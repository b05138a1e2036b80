/*
 * Turns the signature table into one constant-initialised object per entry and fills each with an
 * absolute address. Eager entries are scanned in one pass that also sets the host image, so that
 * pass has to run before a lazy entry is first read. Lazy entries scan on demand under a shared
 * mutex, which assignment and clearing take as well. Probing uses the same patterns and rules but
 * returns its result without storing it.
 */
#include "game/EntryPoints.h"

#include <cstring>
#include <mutex>

namespace
{
    // Serialises the first resolution of lazy entries; later reads take no lock.
    // (Made on first use: not every C++ library can build a mutex at compile time.)
    std::mutex& LazyMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
}

const char* EntryKindName(EntryKind kind)
{
    switch (kind)
    {
    case EntryKind::CodeLocation: return "code location";
    case EntryKind::CallSite: return "call site";
    case EntryKind::Function: return "function";
    case EntryKind::Variable: return "variable";
    case EntryKind::TypeIdentity: return "type identity";
    }
    return "?";
}

const char* GameEntryPoint::SearchPattern() const
{
    // A thunk entry is searched by the shared load-and-jump sequence; its own pattern describes
    // the jump target, so it travels in the rule instead.
    return m_Rule.kind == Scanner::RuleKind::ThunkToFunction ? Scanner::kThunkPattern : m_Pattern;
}

Scanner::Rule GameEntryPoint::SearchRule() const
{
    return m_Rule.kind == Scanner::RuleKind::ThunkToFunction ? Scanner::Rule::ThunkToFunction(m_Pattern) : m_Rule;
}

// The address goes in before the flag: the release store pairs with the acquire load in address(),
// so a reader that sees the flag set also sees the address.
void GameEntryPoint::Store(std::uintptr_t address) const
{
    m_Slot.store(address, std::memory_order_relaxed);
    m_Resolved.store(true, std::memory_order_release);
}

std::uintptr_t GameEntryPoint::ResolveLazy() const
{
    std::lock_guard<std::mutex> lock(LazyMutex());
    // Tested again under the lock, because another thread may have resolved the entry while this
    // one waited; the scan is then skipped.
    if (!m_Resolved.load(std::memory_order_relaxed))
        Store(Scanner::Resolve(m_Hint, SearchPattern(), SearchRule()));
    return m_Slot.load(std::memory_order_relaxed);
}

namespace EntryPoints
{
    namespace
    {
        // The rule spellings the table uses.
        constexpr Scanner::Rule Direct(std::int32_t adjustment) { return Scanner::Rule::Direct(adjustment); }
        constexpr Scanner::Rule Relative(std::uint32_t k) { return Scanner::Rule::Relative(k); }
        // The null is a placeholder that SearchRule() replaces with the entry's own pattern.
        constexpr Scanner::Rule ThunkToFunction = Scanner::Rule::ThunkToFunction(nullptr);
    }

#define LORVANE_DEFINE_EAGER(name, kind, pattern, hint, rule) \
    constinit GameEntryPoint name{#name, EntryKind::kind, pattern, hint, rule, EntryWhen::Eager};
#define LORVANE_DEFINE_LAZY(name, kind, pattern, hint, rule) \
    constinit GameEntryPoint name{#name, EntryKind::kind, pattern, hint, rule, EntryWhen::Lazy};
    LORVANE_EAGER_ENTRY_POINTS(LORVANE_DEFINE_EAGER)
    LORVANE_LAZY_ENTRY_POINTS(LORVANE_DEFINE_LAZY)
#undef LORVANE_DEFINE_EAGER
#undef LORVANE_DEFINE_LAZY

    namespace
    {
#define LORVANE_ENTRY_ADDRESS(name, kind, pattern, hint, rule) &name,
        // Eager entries must come first: Eager() and Lazy() split this array at kEagerCount.
        constinit GameEntryPoint* const s_All[] = {
            LORVANE_EAGER_ENTRY_POINTS(LORVANE_ENTRY_ADDRESS) LORVANE_LAZY_ENTRY_POINTS(LORVANE_ENTRY_ADDRESS)};
#undef LORVANE_ENTRY_ADDRESS
        static_assert(std::size(s_All) == kCount);
    }

    std::span<GameEntryPoint* const> All() { return {s_All, kCount}; }
    std::span<GameEntryPoint* const> Eager() { return {s_All, kEagerCount}; }
    std::span<GameEntryPoint* const> Lazy() { return {s_All + kEagerCount, kLazyCount}; }

    GameEntryPoint* Find(const char* name)
    {
        if (!name)
            return nullptr;
        for (GameEntryPoint* entry : s_All)
        {
            if (std::strcmp(entry->Name(), name) == 0)
                return entry;
        }
        return nullptr;
    }

    Probe TryResolve(const GameEntryPoint& entry, const Platform::ImageSpan& image)
    {
        return {&entry, Scanner::TryResolve(image, entry.Hint(), entry.SearchPattern(), entry.SearchRule())};
    }

    std::array<Probe, kCount> TryResolveAll(const Platform::ImageSpan& image)
    {
        std::array<Probe, kCount> probes;
        for (std::size_t i = 0; i < kCount; ++i)
            probes[i] = TryResolve(*s_All[i], image);
        return probes;
    }
}

void ResolveEagerEntryPoints(const Platform::ImageSpan& image)
{
    // Set before the scans because ResolveLazy() passes no image of its own.
    Scanner::SetHostImage(image);
    for (GameEntryPoint* entry : EntryPoints::Eager())
        entry->Store(Scanner::Resolve(image, entry->Hint(), entry->SearchPattern(), entry->SearchRule()));
}

void AssignEntryPoint(GameEntryPoint& entry, std::uintptr_t address)
{
    std::lock_guard<std::mutex> lock(LazyMutex());
    entry.Store(address);
}

void ClearEntryPointSlots()
{
    std::lock_guard<std::mutex> lock(LazyMutex());
    for (GameEntryPoint* entry : EntryPoints::All())
    {
        // Afterwards an eager entry reads 0 until it is stored again, while a lazy one rescans on
        // its next address().
        entry->m_Slot.store(0, std::memory_order_relaxed);
        entry->m_Resolved.store(false, std::memory_order_release);
    }
}
