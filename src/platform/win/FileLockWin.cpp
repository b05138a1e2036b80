// Windows side of the locks saves take turns with, and of the names beside a
// file: a lock file no one else may open, and LockFileEx on the file itself,
// which every hard-linked name of one file sees.
#include "platform/Platform.h"

#include <windows.h>

namespace Platform
{
    namespace
    {
        HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

        bool Injected(const std::string& path)
        {
            DWORD code = 0;
            switch (FaultFor(FileOp::Lock, path))
            {
            case FileFault::None: return false;
            case FileFault::DiskFull: code = ERROR_DISK_FULL; break;
            case FileFault::ReadOnly: code = ERROR_WRITE_PROTECT; break;
            case FileFault::AccessDenied: code = ERROR_ACCESS_DENIED; break;
            case FileFault::IoError: code = ERROR_IO_DEVICE; break;
            }
            ::SetLastError(code);
            return true;
        }

        bool IsFolder(const std::string& path)
        {
            const DWORD attributes = ::GetFileAttributesA(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }

        // Far past any settings file's end: a lock there keeps no reader or
        // writer of the text out.
        constexpr DWORD kLockOffsetHigh = 0x40000000u;
    }

    FileLock::~FileLock() { Unlock(); }

    bool FileLock::Held() const { return Handle(m_Handle) != INVALID_HANDLE_VALUE; }

    FileLock::Result FileLock::TryLock(const std::string& path)
    {
        if (Held())
            return Result::Locked;
        if (Injected(path))
            return Result::Failed;
        // Shared with no one, and removed by the system when the last handle
        // closes, also when the process ends without closing it. A link in
        // its place is opened itself, never what it points to.
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            // Held open by another, or being removed as its holder lets go;
            // a folder there refuses access too, and is no holder.
            const DWORD error = ::GetLastError();
            if (error == ERROR_ACCESS_DENIED && IsFolder(path))
            {
                ::SetLastError(error);
                return Result::Failed;
            }
            ::SetLastError(error);
            return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Result::Busy : Result::Failed;
        }
        m_Handle = reinterpret_cast<std::intptr_t>(file);
        m_Path = path;
        m_OnFile = false;
        return Result::Locked;
    }

    FileLock::Result FileLock::TryLockFile(const std::string& path)
    {
        if (Held())
            return Result::Locked;
        if (Injected(path))
            return Result::Failed;
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            // Read access is enough for LockFileEx, and shares the file with
            // every reader and writer.
            HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
            {
                const DWORD error = ::GetLastError();
                ::SetLastError(error == ERROR_ACCESS_DENIED && IsFolder(path) ? ERROR_DIRECTORY : error);
                return Result::Failed;
            }
            OVERLAPPED at{};
            at.OffsetHigh = kLockOffsetHigh;
            if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            {
                const DWORD error = ::GetLastError();
                ::CloseHandle(file);
                ::SetLastError(error);
                return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Result::Busy : Result::Failed;
            }
            BY_HANDLE_FILE_INFORMATION locked{};
            FileInfo named;
            if (::GetFileInformationByHandle(file, &locked) && QueryFile(path, named) && named.exists &&
                named.volume == locked.dwVolumeSerialNumber &&
                named.index == ((static_cast<std::uint64_t>(locked.nFileIndexHigh) << 32) | locked.nFileIndexLow))
            {
                m_Handle = reinterpret_cast<std::intptr_t>(file);
                m_Path = path;
                m_OnFile = true;
                return Result::Locked;
            }
            ::CloseHandle(file);  // its lock goes with it
        }
        return Result::Busy;
    }

    void FileLock::LetGoBeforeReplace() { Unlock(); }

    void FileLock::Unlock()
    {
        if (!Held())
            return;
        ::CloseHandle(Handle(m_Handle));
        m_Handle = -1;
    }

    bool ListFolder(const std::string& folder, std::vector<std::string>& names)
    {
        names.clear();
        std::string pattern = folder.empty() ? std::string(".") : folder;
        if (pattern.back() != '\\' && pattern.back() != '/')
            pattern += '\\';
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileA((pattern + "*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_FILE_NOT_FOUND;
        do
        {
            const std::string name = data.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
        return true;
    }

    long NameRoom(const std::string& path)
    {
        // The narrow functions take full paths of fewer than MAX_PATH
        // characters; a relative path is made full first.
        char full[4 * MAX_PATH];
        const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
        const long fullLength = length == 0 || length >= sizeof(full) ? static_cast<long>(path.size())
                                                                      : static_cast<long>(length);
        const std::size_t slash = path.find_last_of("\\/");
        const std::size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
        const long byName = 255 - static_cast<long>(nameLength);
        const long byPath = (MAX_PATH - 1) - fullLength;
        return byName < byPath ? byName : byPath;
    }
}
