// The lock saves of one file take turns with, and the names a save makes
// beside the file: its temporary files, what a killed save left of them.
#include "config/FileSave.h"
#include "config/SaveSteps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr const char* kLockSuffix = ".lock";

    std::string FollowedOrAsGiven(const std::string& path)
    {
        std::string target;
        return Platform::FollowLinks(path, target) ? target : path;
    }

    // The locks this thread holds through SaveLock.
    thread_local std::vector<SaveLock*> t_Held;

    std::size_t NameStart(const std::string& path)
    {
        const std::size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? 0 : slash + 1;
    }

    bool AllHex(const std::string& text, std::size_t from, std::size_t count)
    {
        if (from + count > text.size())
            return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    // Either form of SaveSteps::TemporaryName for the file named `file`.
    bool IsOwnTemporary(const std::string& file, const std::string& name)
    {
        if (name.size() <= file.size() || name.compare(0, file.size(), file) != 0)
            return false;
        const std::string rest = name.substr(file.size());
        if (rest.size() == 26 && rest.compare(0, 6, ".save-") == 0 && rest.compare(22, 4, ".tmp") == 0)
            return AllHex(rest, 6, 16);
        return rest.size() == 8 && rest.compare(0, 2, ".~") == 0 && AllHex(rest, 2, 6);
    }
}

std::string SaveLockPath(const std::string& path) { return FollowedOrAsGiven(path) + kLockSuffix; }

Platform::FileLock::Result LockForSave(Platform::FileLock& lock, const std::string& path, int timeoutMs,
                                       std::string* problem)
{
    using Result = Platform::FileLock::Result;
    const std::string target = FollowedOrAsGiven(path);
    const std::string lockPath = target + kLockSuffix;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // The file itself while it exists; the name beside it while it does
        // not, given up as soon as the file appears (a save that held it
        // made the file).
        Platform::FileInfo info;
        const bool queried = Platform::QueryFile(target, info);
        const bool onFile = queried && info.exists;
        const std::string locked = onFile ? target : lockPath;
        Result result = !queried ? Result::Failed : onFile ? lock.TryLockFile(target) : lock.TryLock(lockPath);
        if (result == Result::Locked && !onFile && Platform::PathExists(target))
        {
            lock.Unlock();
            continue;
        }
        if (result == Result::Locked)
            return result;
        if (result == Result::Failed)
        {
            if (problem)
                *problem = "taking the lock on " + locked + ": " + SaveSteps::SystemText();
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            if (problem)
                *problem = onFile ? "another program is saving it and holds the lock on it"
                                  : "another program is saving it and holds " + lockPath;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SaveLock::~SaveLock() { Release(); }

Platform::FileLock::Result SaveLock::Take(const std::string& path, int timeoutMs)
{
    Release();
    m_Problem.clear();
    const Platform::FileLock::Result result = LockForSave(m_Lock, path, timeoutMs, &m_Problem);
    if (result == Platform::FileLock::Result::Locked)
    {
        m_Target = FollowedOrAsGiven(path);
        t_Held.push_back(this);
        m_Registered = true;
    }
    return result;
}

void SaveLock::Release()
{
    if (m_Registered)
    {
        t_Held.erase(std::remove(t_Held.begin(), t_Held.end(), this), t_Held.end());
        m_Registered = false;
    }
    m_Lock.Unlock();
}

SaveLock* SaveLock::HeldFor(const std::string& target)
{
    for (SaveLock* held : t_Held)
        if (held->m_Target == target)
            return held;
    return nullptr;
}

namespace SaveSteps
{
    std::string TemporaryName(const std::string& target, bool shortForm)
    {
        static std::atomic<unsigned long long> counter{0};
        static const unsigned long long seed = [] {
            std::random_device device;
            return (static_cast<unsigned long long>(device()) << 32) ^ device();
        }();
        const unsigned long long random = seed ^ (++counter * 0x9E3779B97F4A7C15ull);
        char suffix[48];
        if (shortForm)
            std::snprintf(suffix, sizeof(suffix), ".~%06llx", (random ^ (random >> 40)) & 0xFFFFFFull);
        else
            std::snprintf(suffix, sizeof(suffix), ".save-%016llx.tmp", random);
        return target + suffix;
    }

    std::size_t RemoveLeftovers(const std::string& target)
    {
        const std::size_t start = NameStart(target);
        const std::string folder = start == 0 ? std::string() : target.substr(0, start);
        const std::string file = target.substr(start);
        std::vector<std::string> names;
        if (!Platform::ListFolder(folder.empty() ? "." : folder, names))
            return 0;
        std::size_t removed = 0;
        for (const std::string& name : names)
            if (IsOwnTemporary(file, name) && Platform::RemoveFile(folder + name))
                ++removed;
        return removed;
    }

    bool LockScope::Take(const std::string& target, std::string& problem)
    {
        m_Held = SaveLock::HeldFor(target);
        if (m_Held)
            return true;
        return LockForSave(m_Own, target, kSaveLockWaitMs, &problem) == Platform::FileLock::Result::Locked;
    }
}
