// Windows side of the platform layer: the narrow Win32 functions.
#include "platform/Platform.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <share.h>
#include <sys/stat.h>

// <windows.h> maps this name to ReplaceFileA.
#undef ReplaceFile

#include <cctype>
#include <cstdio>
#include <new>

namespace Platform
{
    // Gives the folder of the process's executable without a trailing separator:
    // "C:\Game\host.exe" becomes "C:\Game" and "C:\host.exe" becomes "C:". A caller that appends a
    // name must add the backslash, as FileSystem::SetupPaths() does. out is written only on
    // success.
    bool GameFolder(std::string& out)
    {
        char buffer[MAX_PATH + 1];
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
        // GetModuleFileNameA returns the buffer size when it cuts the path, so with 261 bytes the
        // longest path accepted has 260 characters.
        if (length == 0 || length >= sizeof(buffer))
            return false;  // failed, or cut off
        std::string path(buffer, length);
        const std::size_t slash = path.find_last_of("\\/");
        if (slash == std::string::npos)
            return false;
        out = path.substr(0, slash);
        return true;
    }

    // result is set on both outcomes, lastError only on failure and out only on success.
    bool DocumentsFolder(std::string& out, long& result, unsigned long& lastError)
    {
        char buffer[MAX_PATH];
        const HRESULT hr = ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                              SHGFP_TYPE_CURRENT, buffer);
        if (FAILED(hr))
        {
            result = hr;
            lastError = ::GetLastError();
            return false;
        }
        result = hr;
        out = buffer;
        return true;
    }

    // Creates one level, so the parent must exist. A folder that is already there also gives
    // false, which is why Plugin::CreateFolders() ignores this result and checks the path
    // afterwards.
    bool CreateFolder(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

    // The "w" mode empties an existing file at once. While the stream is open, others can open the
    // file for reading but not for writing.
    std::FILE* OpenExclusiveWrite(const std::string& path) { return ::_fsopen(path.c_str(), "w", _SH_DENYWR); }

    namespace
    {
        // Maps an injected fault to a system error code, so that callers reading LastError() see
        // what a real failure could leave. The return after the switch covers a value outside the
        // enumeration.
        DWORD CodeOf(FileFault fault)
        {
            switch (fault)
            {
            case FileFault::None: return ERROR_SUCCESS;
            case FileFault::DiskFull: return ERROR_DISK_FULL;
            case FileFault::ReadOnly: return ERROR_WRITE_PROTECT;
            case FileFault::AccessDenied: return ERROR_ACCESS_DENIED;
            case FileFault::IoError: return ERROR_IO_DEVICE;
            }
            return ERROR_IO_DEVICE;
        }

        // True, with the last error set, when the fault hook fails this operation.
        bool Injected(FileOp op, const std::string& path)
        {
            // Callers ask before the real call and skip it on true, so an injected Replace or
            // Remove failure leaves the disk untouched. File::Write() asks FaultFor() directly
            // instead, because it first writes part of its data.
            const FileFault fault = FaultFor(op, path);
            if (fault == FileFault::None)
                return false;
            ::SetLastError(CodeOf(fault));
            return true;
        }

        // File stores its handle as an integer in which -1, the value of INVALID_HANDLE_VALUE,
        // means closed.
        HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

        bool WriteAll(HANDLE file, const char* data, std::size_t size)
        {
            while (size > 0)
            {
                // WriteFile takes a 32-bit count while size may be larger, so the data goes out in
                // pieces: 0x18000000 bytes take one call of 0x10000000 and one of 0x08000000.
                const DWORD piece = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
                DWORD written = 0;
                if (!::WriteFile(file, data, piece, &written, nullptr))
                    return false;
                // Advances by what was written, not by what was asked for, so a short write
                // continues where it stopped.
                data += written;
                size -= written;
            }
            return true;
        }

        // A missing last name gives the first code and a missing folder on the way the second.
        bool NotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

        // The attributes a program may set on a file.
        constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                              FILE_ATTRIBUTE_TEMPORARY;
    }

    // The write-through flag holds the return back until the move has reached the disk. Copying is
    // not allowed by the flags, so both paths must be on the same volume. The fault hook is asked
    // about the target, not the source.
    bool ReplaceFile(const std::string& from, const std::string& to)
    {
        return !Injected(FileOp::Replace, to) &&
               ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    // True for folders as well as files. A query that fails for any reason reads as "not there".
    bool PathExists(const std::string& path)
    {
        struct _stat64 st;
        return ::_stat64(path.c_str(), &st) == 0;
    }

    // True means the question was answered, not that the file exists: a missing path gives true
    // with info.exists false. Other failures, such as denied access, give false and leave the
    // reason in the last error.
    bool QueryFile(const std::string& path, FileInfo& info)
    {
        info = {};
        // Opened for no access at all, which follows links and works on
        // folders and on files others hold open.
        HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return NotFound(::GetLastError());
        BY_HANDLE_FILE_INFORMATION data{};
        const BOOL ok = ::GetFileInformationByHandle(file, &data);
        // Saved before CloseHandle, which may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        if (!ok)
        {
            ::SetLastError(error);
            return false;
        }
        info.exists = true;
        info.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        // The halves are widened before the shift: high 1 and low 0 make 4294967296 bytes.
        info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        info.links = data.nNumberOfLinks;
        info.attributes = data.dwFileAttributes;
        info.volume = data.dwVolumeSerialNumber;
        // Volume and index together name the file itself rather than its path, so hard links to
        // one file give equal pairs.
        info.index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
        return true;
    }

    // A failed open returns true with the path as given. False means the file was opened but its
    // final name could not be had; out is then not written.
    bool FollowLinks(const std::string& path, std::string& out)
    {
        // Windows marks its links as reparse points, while Wine shows the
        // Unix links under its drives as plain files; either way a handle
        // opens the file the links lead to, and its final path names it.
        HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            out = path;  // nothing there to follow
            return true;
        }
        char buffer[4 * MAX_PATH];
        const DWORD length = ::GetFinalPathNameByHandleA(file, buffer, sizeof(buffer),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        // A buffer that is too small shows as a length at or above its size, not as zero, so that
        // case gets an error code of its own.
        if (length == 0 || length >= sizeof(buffer))
        {
            ::SetLastError(length == 0 ? error : ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::string target(buffer, length);
        // The longer prefix is tested first, since the shorter one matches it too and would leave
        // "UNC\server". Here "\\?\UNC\server\share\a.ini" becomes "\\server\share\a.ini", and
        // "\\?\C:\a.ini" becomes "C:\a.ini".
        if (target.rfind("\\\\?\\UNC\\", 0) == 0)
            target = "\\\\" + target.substr(8);
        else if (target.rfind("\\\\?\\", 0) == 0)
            target = target.substr(4);
        // The path as given when it names the same place: only a link changes it.
        auto folded = [](std::string text) {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which bytes above 127 would give.
            for (char& c : text)
                c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // The folded copies serve the comparison only: "c:/game/a.ini" counts as equal to
        // "C:\Game\a.ini", and out keeps the caller's spelling.
        out = folded(target) == folded(path) ? path : target;
        return true;
    }

    // Drops the result of closing; code that must know it calls Close() first.
    File::~File()
    {
        if (IsOpen())
            ::CloseHandle(Handle(m_Handle));
    }

    bool File::IsOpen() const { return Handle(m_Handle) != INVALID_HANDLE_VALUE; }

    // A file already open is closed first, even if the new open then fails. On success m_Path is
    // kept because the later fault checks go by path.
    bool File::Open(const std::string& path, Mode mode)
    {
        if (IsOpen())
            Close();
        if (Injected(mode == Mode::CreateNew ? FileOp::Create : FileOp::Open, path))
            return false;
        // Others may read the file while it is written, never write it.
        HANDLE file = INVALID_HANDLE_VALUE;
        switch (mode)
        {
        case Mode::CreateNew:
            // CREATE_NEW tests and creates in one step and fails when the name exists, so this
            // mode cannot overwrite a file.
            file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Mode::WriteExisting:
            // The old content stays and writing starts at its beginning; old bytes past the new
            // data remain until Truncate().
            file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Mode::Read:
            // Shares everything, so a file that another handle is writing can be opened, and it
            // may be renamed or deleted during the read.
            file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        }
        if (file == INVALID_HANDLE_VALUE)
            return false;
        m_Handle = reinterpret_cast<std::intptr_t>(file);
        m_Path = path;
        return true;
    }

    // Writes at the current position, so successive calls follow each other. After false, part of
    // the bytes may be in the file.
    bool File::Write(const std::string& bytes)
    {
        if (!IsOpen())
        {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        const FileFault fault = FaultFor(FileOp::Write, m_Path);
        if (fault != FileFault::None)
        {
            // An injected fault leaves a partial write, as a full disk may: of 9 bytes, 4 are
            // written. The error is set afterwards so that WriteAll() cannot replace it.
            WriteAll(Handle(m_Handle), bytes.data(), bytes.size() / 2);
            ::SetLastError(CodeOf(fault));
            return false;
        }
        return WriteAll(Handle(m_Handle), bytes.data(), bytes.size());
    }

    // Reads from the current position to the end. bytes changes only on Done.
    File::ReadResult File::ReadAll(std::string& bytes, std::size_t limit)
    {
        if (!IsOpen())
        {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return ReadResult::Failed;
        }
        if (Injected(FileOp::Read, m_Path))
            return ReadResult::Failed;
        std::string content;
        char buffer[65536];
        for (;;)
        {
            DWORD got = 0;
            if (!::ReadFile(Handle(m_Handle), buffer, sizeof(buffer), &got, nullptr))
                return ReadResult::Failed;
            if (got == 0)
                break;
            // content never exceeds limit, so the subtraction cannot wrap. With a limit of 65536 a
            // file of exactly that size passes; one byte more gives 1 > 0 and TooLarge.
            if (got > limit - content.size())
                return ReadResult::TooLarge;
            content.append(buffer, got);
        }
        bytes.swap(content);
        return ReadResult::Done;
    }

    // Cuts at the current position, so it belongs after the last Write(): 100 bytes written from
    // the start of a 300-byte file leave 100.
    bool File::Truncate() { return !Injected(FileOp::Truncate, m_Path) && ::SetEndOfFile(Handle(m_Handle)) != FALSE; }

    // FlushFileBuffers needs write access, so this fails on a file opened with Mode::Read.
    bool File::Flush() { return !Injected(FileOp::Flush, m_Path) && ::FlushFileBuffers(Handle(m_Handle)) != FALSE; }

    bool File::TakeAttributes(const FileInfo& like)
    {
        if (Injected(FileOp::Attributes, m_Path))
            return false;
        FILE_BASIC_INFO basic{};  // zero times: left as they are
        // Read-only is not in the mask and is dropped: archive plus read-only (0x21) becomes
        // archive (0x20).
        basic.FileAttributes = like.attributes & kSettableAttributes;
        // Zero would mean "leave the attributes alone"; FILE_ATTRIBUTE_NORMAL clears them.
        if (basic.FileAttributes == 0)
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(Handle(m_Handle), FileBasicInfo, &basic, sizeof(basic)) != FALSE;
    }

    bool File::Close()
    {
        if (!IsOpen())
            return true;
        const BOOL ok = ::CloseHandle(Handle(m_Handle));
        // Reset even when CloseHandle fails, so the destructor does not close the same value
        // again.
        m_Handle = -1;
        return ok != FALSE;
    }

    bool RemoveFile(const std::string& path)
    {
        return !Injected(FileOp::Remove, path) && ::DeleteFileA(path.c_str()) != FALSE;
    }

    // Cuts the closing period and line break so the text fits inside a log line: "Access is
    // denied.\r\n" becomes "Access is denied". A code without a system text gives "system error"
    // and its number.
    std::string ErrorText(unsigned long code)
    {
        char buffer[512];
        DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, buffer, sizeof(buffer), nullptr);
        while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' ' ||
                              buffer[length - 1] == '.'))
            --length;
        if (length == 0)
            return "system error " + std::to_string(code);
        return std::string(buffer, length);
    }

    std::uint32_t VersionInfoSize(const std::string& path)
    {
        DWORD handle = 0;
        return ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    }

    // block must already have the size that VersionInfoSize() gave for the same path.
    bool VersionInfo(const std::string& path, std::vector<std::uint8_t>& block)
    {
        if (block.empty())
            return false;
        return ::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) != FALSE;
    }

    // *value points into block and is no copy, so it holds only while block is neither changed nor
    // freed. Either output pointer may be null.
    bool VersionQuery(const std::vector<std::uint8_t>& block, const char* subBlock, const void** value,
                      std::uint32_t* length)
    {
        LPVOID pointer = nullptr;
        UINT size = 0;
        // VerQueryValueA may convert text inside the block, hence the cast.
        const BOOL ok = ::VerQueryValueA(const_cast<std::uint8_t*>(block.data()), subBlock, &pointer, &size);
        if (value)
            *value = pointer;
        if (length)
            *length = size;
        return ok != FALSE;
    }

    ImageSpan MainModule()
    {
        ImageSpan span;
        HMODULE module = ::GetModuleHandleA(nullptr);
        MODULEINFO info{};
        if (module && ::GetModuleInformation(::GetCurrentProcess(), module, &info, sizeof(info)))
        {
            span.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
            span.size = info.SizeOfImage;
        }
        return span;
    }

    void* ModuleHandle(const char* name) { return ::GetModuleHandleA(name); }

    // out is written on failure too, from a structure that starts zeroed.
    bool ModuleInfo(void* module, ImageSpan& out)
    {
        MODULEINFO info{};
        const BOOL ok = ::GetModuleInformation(::GetCurrentProcess(), static_cast<HMODULE>(module), &info,
                                               sizeof(info));
        out.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
        out.size = info.SizeOfImage;
        return ok != FALSE;
    }

    // address may lie anywhere inside a loaded module. The text goes straight into the caller's
    // buffer, which is left empty on failure.
    bool ModulePathOf(const void* address, char* buffer, std::size_t size)
    {
        if (!buffer || size == 0)
            return false;
        buffer[0] = '\0';
        HMODULE module = nullptr;
        // The reference count is left unchanged, so the handle is not owned here and must not be
        // freed.
        if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCSTR>(address), &module))
            return false;
        const DWORD n = ::GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
        if (n == 0 || n >= size)
        {
            buffer[0] = '\0';
            return false;
        }
        return true;
    }

    void ErrorBox(const char* text, const char* caption)
    {
        ::MessageBoxA(nullptr, text, caption, MB_ICONERROR | MB_OK);
    }

    // TerminateProcess ends the process without running exit handlers or the modules' detach code.
    // ExitProcess is the fallback if that call fails.
    [[noreturn]] void TerminateNow(int exitCode)
    {
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
        ::ExitProcess(static_cast<UINT>(exitCode));
    }

    namespace
    {
        struct ThreadStart
        {
            unsigned long (*fn)(void*);
            void* arg;
        };
        DWORD WINAPI ThreadTrampoline(LPVOID p)
        {
            // Copied and freed before fn runs, so the block is not leaked if the thread ends
            // inside fn without returning.
            ThreadStart start = *static_cast<ThreadStart*>(p);
            delete static_cast<ThreadStart*>(p);
            return static_cast<DWORD>(start.fn(start.arg));
        }
    }

    // Once the thread exists, the trampoline owns start and frees it. The thread handle is closed
    // at once, which does not stop the thread but leaves nothing to wait on.
    bool StartThread(unsigned long (*fn)(void*), void* arg)
    {
        auto* start = new (std::nothrow) ThreadStart{fn, arg};
        if (!start)
            return false;
        HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, start, 0, nullptr);
        if (!thread)
        {
            // No thread was created that could free it.
            delete start;
            return false;
        }
        ::CloseHandle(thread);
        return true;
    }

    // The value belongs to the calling thread and later calls may replace it, so read it right
    // after the failure.
    unsigned long LastError() { return ::GetLastError(); }

    void DisableThreadNotifications(void* module) { ::DisableThreadLibraryCalls(static_cast<HMODULE>(module)); }

    namespace
    {
        DWORD ToProtect(Protection p)
        {
            switch (p)
            {
            case Protection::ReadOnly: return PAGE_READONLY;
            case Protection::ReadWrite: return PAGE_READWRITE;
            case Protection::ReadExecute: return PAGE_EXECUTE_READ;
            case Protection::ReadWriteExecute: return PAGE_EXECUTE_READWRITE;
            }
            return PAGE_READONLY;
        }
    }

    // previous receives the raw system value, not a Protection; pass it unchanged to
    // RestoreProtection(). Whole pages change, so neighbouring data on the first and last page is
    // affected too.
    bool Protect(void* address, std::size_t size, Protection protection, std::uint32_t* previous)
    {
        DWORD old = 0;
        const BOOL ok = ::VirtualProtect(address, size, ToProtect(protection), &old);
        if (previous)
            *previous = old;
        return ok != FALSE;
    }

    bool RestoreProtection(void* address, std::size_t size, std::uint32_t previous)
    {
        DWORD old = 0;
        return ::VirtualProtect(address, size, previous, &old) != FALSE;
    }

    RegionState QueryRegion(std::uintptr_t address, std::size_t size)
    {
        MEMORY_BASIC_INFORMATION info{};
        if (::VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof(info)) == 0)
            return RegionState::QueryFailed;
        // Memory that is only reserved counts as taken.
        if (info.State != MEM_FREE)
            return RegionState::Taken;
        // VirtualQuery rounds the address down to its page, so only the part from address on
        // counts. For address 0x10800 in a free region from 0x10000 to 0x12000, 0x1800 bytes
        // remain: 0x1000 fits, 0x2000 does not.
        const auto end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        return end - address >= size ? RegionState::Free : RegionState::Taken;
    }

    // The system rounds a reservation down to the allocation granularity. With a granularity of
    // 0x10000, asking for 0x12345000 yields 0x12340000, which is released again and reported as
    // null.
    void* AllocateAt(void* address, std::size_t size)
    {
        void* p = ::VirtualAlloc(address, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
        if (p && p != address)
        {
            ::VirtualFree(p, 0, MEM_RELEASE);
            return nullptr;
        }
        return p;
    }

    void* Allocate(std::size_t size)
    {
        return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    }

    // The size is unused because MEM_RELEASE frees the whole reservation. address must be the
    // start that Allocate() or AllocateAt() returned.
    void Free(void* address, std::size_t)
    {
        if (address)
            ::VirtualFree(address, 0, MEM_RELEASE);
    }

    // Addresses given to AllocateAt() must be multiples of this.
    std::size_t AllocationGranularity()
    {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwAllocationGranularity;
    }

    // Call this after changing code bytes, or the processor may run stale instructions.
    void FlushInstructionCache(void* address, std::size_t size)
    {
        ::FlushInstructionCache(::GetCurrentProcess(), address, size);
    }
}
