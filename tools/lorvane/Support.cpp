/*
 * Turns a command's raw arguments into options and positionals, checks and loads its input files,
 * and formats what it prints. A command such as upgrade-ini parses first, stops if help was asked
 * for, then reads its files and builds its output. The parsing and reading functions that take an
 * error stream write one message before they return false, so the caller only has to pick an exit
 * status. The two readers share one path check, and table text passes through the same escaping as
 * quoted text.
 */
#include "Commands.h"

#include "base/Escape.h"
#include "config/Ini.h"
#include "platform/PeImage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace LorvaneTool
{
    namespace fs = std::filesystem;

    // ---- arguments --------------------------------------------------------------

    bool ParsedArgs::Has(const char* name) const
    {
        return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
    }

    // A repeated option takes its last value: with --x=a --x=b the loop runs on and returns "b".
    // An absent option and a flag both give an empty string, so a flag has to be tested with Has.
    std::string ParsedArgs::Value(const char* name) const
    {
        std::string value;
        for (const auto& [option, text] : options)
            if (option == name)
                value = text;
        return value;
    }

    // Clears what parsed held before, then walks the arguments once. True can also mean that help
    // was asked for; the positional count is then unchecked, so callers must test parsed.help
    // before they index parsed.positional.
    bool ParseArgs(const char* command, const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                   std::size_t positionalCount, ParsedArgs& parsed, std::ostream& err)
    {
        parsed = {};
        bool optionsEnded = false;
        for (std::size_t i = 0; i < args.size(); ++i)
        {
            const std::string& arg = args[i];
            // An empty argument and a lone "-" are too short to be options and count as
            // positionals. After "--" everything does, which lets a file name begin with a dash.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
            {
                parsed.positional.push_back(arg);
                continue;
            }
            if (arg == "--")
            {
                optionsEnded = true;
                continue;
            }
            // Ends parsing at once, so mistakes after it go unreported, while a bad option before
            // it has already failed the call.
            if (arg == "--help" || arg == "-h")
            {
                parsed.help = true;
                return true;
            }
            const std::size_t equals = arg.find('=');
            // Splits at the first equals sign only: --x=a=b has the name --x and the value a=b.
            // Without one, find gives npos and substr returns the whole argument.
            const std::string name = arg.substr(0, equals);
            const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return name == s.name; });
            if (spec == specs.end())
            {
                err << "lorvane: " << command << ": unknown option " << arg << " (see lorvane " << command
                    << " --help)\n";
                return false;
            }
            if (!spec->takesValue)
            {
                if (equals != std::string::npos)
                {
                    err << "lorvane: " << command << ": " << name << " takes no value\n";
                    return false;
                }
                parsed.options.emplace_back(name, std::string());
                continue;
            }
            std::string value;
            // The value is either attached or the next argument, whatever that looks like: after
            // an option that takes a value, even "--" or "--help" is consumed as its value.
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
            {
                err << "lorvane: " << command << ": " << name << " needs a value\n";
                return false;
            }
            // Catches both --x= and a separate empty argument. An empty result from Value for such
            // an option therefore means it was not given.
            if (value.empty())
            {
                err << "lorvane: " << command << ": " << name << " needs a value\n";
                return false;
            }
            parsed.options.emplace_back(name, value);
        }
        if (parsed.positional.size() != positionalCount)
        {
            err << "lorvane: " << command << ": expects " << positionalCount << " file "
                << (positionalCount == 1 ? "argument" : "arguments") << ", got " << parsed.positional.size()
                << " (see lorvane " << command << " --help)\n";
            return false;
        }
        return true;
    }

    // ---- input files --------------------------------------------------------------

    void FileError(std::ostream& err, const std::string& path, const std::string& problem)
    {
        err << "lorvane: " << path << ": " << problem << "\n";
    }

    // Follows symbolic links, so a link to a regular file passes. It runs before the readers open
    // anything, so that a missing path or a folder gets its own message.
    bool CheckInputPath(const std::string& path, std::ostream& err)
    {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        // Tested before ec, because a missing path can set the error code too and would then be
        // reported as unreadable.
        if (status.type() == fs::file_type::not_found)
        {
            FileError(err, path, "no such file");
            return false;
        }
        if (ec)
        {
            FileError(err, path, "cannot be read: " + ec.message());
            return false;
        }
        if (status.type() == fs::file_type::directory)
        {
            FileError(err, path, "is a folder, not a file");
            return false;
        }
        if (status.type() != fs::file_type::regular)
        {
            FileError(err, path, "is not a regular file");
            return false;
        }
        return true;
    }

    // Silent counterpart of CheckInputPath: a missing path or a failed query gives false, with no
    // message and no exception.
    bool IsRegularFile(const std::string& path)
    {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
    }

    bool ReadSettingsFile(const std::string& path, std::string& bytes, std::ostream& err)
    {
        if (!CheckInputPath(path, err))
            return false;
        Platform::ReadStatus read;
        // The status tells a file over the size limit from one that failed to read, so that the
        // message can name the limit.
        if (!ReadFileBytes(path, bytes, &read))
        {
            FileError(err, path,
                      read.code == Platform::ReadStatus::Code::TooLarge ? "is " + IniTooLargeText() + ", not read"
                                                                        : "cannot be read");
            return false;
        }
        // An empty file reads without error, so it needs a test of its own to be refused.
        if (bytes.empty())
        {
            FileError(err, path, "is empty");
            return false;
        }
        return true;
    }

    bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::ostream& err)
    {
        if (!CheckInputPath(path, err))
            return false;
        const Platform::PeError error = Platform::ReadFileBytes(path, bytes);
        if (error != Platform::PeError::None)
        {
            FileError(err, path, Platform::PeErrorText(error));
            return false;
        }
        if (bytes.empty())
        {
            FileError(err, path, "is empty");
            return false;
        }
        return true;
    }

    // ---- output ---------------------------------------------------------------------

    void Table::Row(std::vector<std::string> cells)
    {
        Item item;
        item.row = true;
        item.cells = std::move(cells);
        m_Items.push_back(std::move(item));
    }

    void Table::Line(std::string text)
    {
        Item item;
        item.line = std::move(text);
        m_Items.push_back(std::move(item));
    }

    // Works in two passes, because a column's width depends on every row. Rows may differ in cell
    // count; shown keeps the indexes of m_Items and stays empty for plain lines.
    void Table::Print(std::ostream& out, const std::string& indent) const
    {
        // Every text shown safe first; widths are those of the shown texts.
        std::vector<std::vector<std::string>> shown(m_Items.size());
        std::vector<std::size_t> widths;
        for (std::size_t r = 0; r < m_Items.size(); ++r)
        {
            const Item& item = m_Items[r];
            if (!item.row)
                continue;
            if (widths.size() < item.cells.size())
                widths.resize(item.cells.size(), 0);
            for (std::size_t i = 0; i < item.cells.size(); ++i)
            {
                shown[r].push_back(Printable(item.cells[i]));
                // The cap keeps one very long cell from pushing the next column far right in all
                // the other rows.
                widths[i] = std::max(widths[i], std::min(shown[r][i].size(), kMaxColumnWidth));
            }
        }
        for (std::size_t r = 0; r < m_Items.size(); ++r)
        {
            const Item& item = m_Items[r];
            if (!item.row)
            {
                // Plain lines get no indent and do not affect the column widths.
                out << Printable(item.line) << "\n";
                continue;
            }
            // Empty cells at the end of a row are left off, and so are the
            // blanks after the last cell. A cell wider than its column runs
            // past it, two blanks before the next.
            const std::vector<std::string>& cells = shown[r];
            std::size_t count = cells.size();
            while (count > 0 && cells[count - 1].empty())
                --count;
            std::string line = indent;
            for (std::size_t i = 0; i < count; ++i)
            {
                line += cells[i];
                // Pads to the column width plus two blanks: in a column 7 wide, a cell of 5 gets 2
                // + 2. The comparison comes first because the sizes are unsigned and the
                // difference would wrap for a cell wider than the cap.
                if (i + 1 < count)
                    line.append((cells[i].size() < widths[i] ? widths[i] - cells[i].size() : 0) + 2, ' ');
            }
            out << line << "\n";
        }
    }

    // digits is a minimum, filled with zeros: 0x1F with 4 digits gives 0x001F, and longer values
    // are not cut. The buffer has room for up to 29 digits.
    std::string Hex(std::uint64_t value, int digits)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%0*llX", digits, static_cast<unsigned long long>(value));
        return text;
    }

    std::string SignedHex(std::int64_t value)
    {
        // Adding 1 before negating avoids overflow at the lowest int64 value, whose magnitude does
        // not fit the signed type. For -5: -(-4) + 1 = 5, shown as -0x5 if no padding applies.
        // Zero gets a plus sign.
        const std::uint64_t magnitude =
            value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
        return (value < 0 ? "-" : "+") + Hex(magnitude);
    }

    std::string Printable(const std::string& text) { return EscapeControlBytesUtf8(text); }

    std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

    // Only a count of 1 takes the singular, so zero reads "0 keys".
    std::string Plural(std::size_t count, const char* one, const char* many)
    {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    }
}
