#include "platform/WholeFile.h"

#include "platform/Platform.h"

#include <new>

namespace Platform
{
    std::string ReadStatus::Text() const
    {
        switch (code)
        {
        case Code::Ok: return {};
        case Code::CannotOpen:
        case Code::CannotRead: return ErrorText(systemError);
        case Code::TooLarge: return "larger than " + std::to_string(limit) + " bytes";
        case Code::OutOfMemory: return "out of memory";
        }
        return {};
    }

    ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) noexcept
    {
        ReadStatus status;
        try
        {
            File file;
            if (!file.Open(path, File::Mode::Read))
            {
                status.code = ReadStatus::Code::CannotOpen;
                status.systemError = LastError();
                return status;
            }
            switch (file.ReadAll(bytes, limit))
            {
            case File::ReadResult::Done: break;
            case File::ReadResult::Failed:
                status.code = ReadStatus::Code::CannotRead;
                status.systemError = LastError();
                break;
            case File::ReadResult::TooLarge:
                status.code = ReadStatus::Code::TooLarge;
                status.limit = limit;
                break;
            }
        }
        catch (const std::bad_alloc&)
        {
            status = ReadStatus{};
            status.code = ReadStatus::Code::OutOfMemory;
        }
        return status;
    }

    ReadStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) noexcept
    {
        std::string text;
        ReadStatus status = ReadWholeFile(path, text, limit);
        if (!status.Ok())
            return status;
        try
        {
            bytes.assign(text.begin(), text.end());
        }
        catch (const std::bad_alloc&)
        {
            status.code = ReadStatus::Code::OutOfMemory;
        }
        return status;
    }
}
