// The commands of lorvane and the helpers they share: argument splitting,
// input files that must be usable, error lines and aligned tables.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace LorvaneTool
{
    // ---- commands -------------------------------------------------------------
    // Each takes the arguments after the command's name.

    int CheckIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    int UpgradeIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    int ScanExe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& toolDirectory);
    int Backup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    int Presets(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& toolDirectory);
    // check-ini --preset FILE (Presets.cpp).
    int CheckPreset(const std::string& path, std::ostream& out, std::ostream& err);
    int Explain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    int ShippedIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    extern const char* const kCheckIniHelp;
    extern const char* const kUpgradeIniHelp;
    extern const char* const kScanExeHelp;
    extern const char* const kBackupHelp;
    extern const char* const kPresetsHelp;
    extern const char* const kExplainHelp;
    extern const char* const kShippedIniHelp;

    // ---- what lies beside a settings file (Backup.cpp) ------------------------

    // The line for a backup the recovery kept: it names the backup and the way out.
    std::string KeptBackupLine(const std::string& path, const std::string& backupPath);
    // "FILE: has N names (hard links) ...", when it has more than one.
    void ReportNames(const std::string& path, std::uint32_t names, std::ostream& out);
    // The names line, and a line for a save's backup beside the file: true
    // when there is one.
    bool ReportBackupBeside(const std::string& path, std::ostream& out);

    // ---- arguments ------------------------------------------------------------

    struct OptionSpec
    {
        const char* name;  // "--dry-run"
        bool takesValue;   // "--ini FILE" or "--ini=FILE"
    };

    struct ParsedArgs
    {
        bool help = false;
        std::vector<std::pair<std::string, std::string>> options;  // name, value
        std::vector<std::string> positional;

        bool Has(const char* name) const;
        // The last value given for the option, or empty.
        std::string Value(const char* name) const;
    };

    // Splits a command's arguments. "--help"/"-h" ask for help; "--" ends the
    // options; "-" alone is a positional argument. False, with one error line
    // on `err`, for an unknown option, a missing value or a wrong count.
    bool ParseArgs(const char* command, const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                   std::size_t positionalCount, ParsedArgs& parsed, std::ostream& err);

    // ---- input files ------------------------------------------------------------

    // "lorvane: FILE: problem"
    void FileError(std::ostream& err, const std::string& path, const std::string& problem);

    // The checks every input file passes before it is read: false, with one
    // error line, when the path is missing, a folder or not a regular file.
    bool CheckInputPath(const std::string& path, std::ostream& err);

    // Reads a settings file the INI module's way. False, with one error line,
    // when the path is missing, a folder, not a regular file, unreadable or
    // empty.
    bool ReadSettingsFile(const std::string& path, std::string& bytes, std::ostream& err);

    // Reads a file for the PE reader, with the same checks (the PE checks
    // themselves are the reader's).
    bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::ostream& err);

    // True when the path names an existing regular file.
    bool IsRegularFile(const std::string& path);

    // ---- output -----------------------------------------------------------------

    // Plain text columns, left-aligned, two blanks apart; rows of a table may
    // be interleaved with free lines (group headers) that are not aligned.
    // Every cell and line is printed through Printable. A column is as wide
    // as its widest cell up to kMaxColumnWidth; a wider cell runs past it.
    class Table
    {
    public:
        void Row(std::vector<std::string> cells);
        void Line(std::string text);
        bool Empty() const { return m_Items.empty(); }
        void Print(std::ostream& out, const std::string& indent = "  ") const;

    private:
        struct Item
        {
            bool row = false;
            std::string line;
            std::vector<std::string> cells;
        };
        std::vector<Item> m_Items;
    };

    std::string Hex(std::uint64_t value, int digits = 0);  // "0x00C411F0" with `digits` digits at least
    std::string SignedHex(std::int64_t value);              // "+0x0", "-0x1F"
    inline constexpr std::size_t kMaxColumnWidth = 40;

    // The text with what a terminal would act on shown as \xNN: control
    // bytes (C0, DEL and the C1 controls) and bytes that are not well-formed
    // UTF-8. Well-formed text is left as it is.
    std::string Printable(const std::string& text);
    std::string Quoted(const std::string& text);            // "\"text\"", through Printable
    std::string Plural(std::size_t count, const char* one, const char* many);  // "1 key", "3 keys"
}
