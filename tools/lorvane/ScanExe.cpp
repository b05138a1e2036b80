// scan-exe: every entry point of the plug-in's table resolved against a game
// executable mapped at its virtual addresses, by the plug-in's own scanner
// and rules, and the executable's version checked against the shipped range.
// Nothing is fatal here: a missing signature is a row that says so.
#include "Commands.h"
#include "LorvaneTool.h"

#include "config/Ini.h"
#include "game/EntryPoints.h"
#include "game/Scanner.h"
#include "platform/PeImage.h"
#include "platform/VersionResource.h"
#include "plugin/FileSystem.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace LorvaneTool
{
    // The columns, rules and exit statuses explained here are those ScanExe() below produces; a
    // new column or rule kind needs its words here too.
    const char* const kScanExeHelp =
        "usage: lorvane scan-exe [--ini FILE] GAME_EXE\n"
        "\n"
        "Maps the game executable GAME_EXE at its virtual addresses (no Windows\n"
        "loader is needed, so this runs on any system) and looks for every piece of\n"
        "game code and data the plug-in needs, with the plug-in's own signatures\n"
        "(byte patterns) and search, one row each:\n"
        "  #          the row's place (the ones looked for at load first, in the order\n"
        "             the plug-in looks for them)\n"
        "  entry      the name of the game function, variable or code location\n"
        "  when       at-load: looked for while the plug-in loads, and the game closes\n"
        "             with a message box when it is missing; first-use: looked for the\n"
        "             first time the camera needs it, and the game closes then\n"
        "  rule       how the address is taken from the match: Direct(n) the match\n"
        "             itself (moved by n bytes), Relative(n) the address that the\n"
        "             4 bytes at n inside the match point to, ThunkToFunction the\n"
        "             function that the jump found there leads to\n"
        "  status     found, or missing\n"
        "  offset     where the signature was found, from the image base\n"
        "  from hint  how far that is from where the plug-in expects it\n"
        "  resolved   the address the rule gives, from the image base and absolute\n"
        "             (with the executable's ImageBase), where it differs from offset\n"
        "It also prints the executable's ProductVersion (the string\n"
        "\\StringFileInfo\\040904B0\\ProductVersion, which the plug-in reads) and\n"
        "whether the MODULE DATA range of the settings file accepts it, and ends with\n"
        "where the plug-in would stop: at load when an at-load entry is missing, at\n"
        "start-up when the version is refused, on first use when a first-use entry\n"
        "is missing.\n"
        "\n"
        "A missing row means that this build of the game has other code there than\n"
        "the builds the plug-in was made for: the plug-in cannot run on it until its\n"
        "signatures are updated. Do not widen the version range to get past it; keep\n"
        "the output and report it with the game's version.\n"
        "\n"
        "options:\n"
        "  --ini FILE  the settings file whose ApplicationMinVersion and\n"
        "              ApplicationMaxVersion are checked. Without it, the first that\n"
        "              exists of LorvaneAE.ini next to lorvane, LorvaneAE/LorvaneAE.ini\n"
        "              next to lorvane and Data/SKSE/Plugins/LorvaneAE/LorvaneAE.ini in\n"
        "              GAME_EXE's folder; when none exists, the range is not checked.\n"
        "\n"
        "exit status:\n"
        "  0  every entry point resolves and the version is accepted (or not checked)\n"
        "  1  an entry point is missing or the version is refused\n"
        "  2  bad arguments, or GAME_EXE (or the --ini FILE) cannot be used: missing,\n"
        "     a folder, empty, not a PE32+ x64 image, truncated, with sections\n"
        "     outside the file, or claiming an image far larger than the file\n";

    namespace
    {
        namespace fs = std::filesystem;

        constexpr const char* kSettingsName = "LorvaneAE.ini";
        // The string ReadApplicationInfo() takes the host's version from.
        constexpr const char* kProductVersionKey = "\\StringFileInfo\\040904B0\\ProductVersion";

        std::string VersionText(const VersionNumbers& v)
        {
            return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                   std::to_string(v[3]);
        }

        // The returned pointer points into `storage`, so the caller has to keep that string alive
        // and unchanged for as long as it uses the name. The number shown depends on the kind:
        // Direct shows its adjustment, Relative the position of its operand inside the match.
        const char* RuleName(const Scanner::Rule& rule, std::string& storage)
        {
            switch (rule.kind)
            {
            case Scanner::RuleKind::Direct: storage = "Direct(" + std::to_string(rule.adjustment) + ")"; break;
            case Scanner::RuleKind::Relative: storage = "Relative(" + std::to_string(rule.operand) + ")"; break;
            case Scanner::RuleKind::ThunkToFunction: storage = "ThunkToFunction"; break;
            }
            return storage.c_str();
        }

        // For Direct(0) the resolved address is the match itself, so the two last columns would
        // only repeat the offset. Other rules, and a Direct with an adjustment, can lead elsewhere
        // and get them.
        bool ShowsResolved(const Scanner::Rule& rule)
        {
            return rule.kind != Scanner::RuleKind::Direct || rule.adjustment != 0;
        }

        // The ProductVersion string of the version resource, or empty with the reason.
        std::string ReadProductVersion(const Platform::PeImage& image, const std::vector<std::uint8_t>& bytes,
                                       std::string& reason)
        {
            // There are four ways to end without a version: no resource, a resource outside the
            // file, no such string in it, or an empty string. Each sets `reason`, which the caller
            // prints when the returned text is empty.
            Platform::PeResource resource;
            if (image.FindVersionResource(resource) != Platform::PeError::None)
            {
                reason = image.ResourceErrorMessage();
                return {};
            }
            // The offset is tested first so that the subtraction cannot wrap below zero, and no
            // sum is formed that could overflow. In a file of 1000 bytes, a resource at 900 with
            // size 200 is refused because 200 is more than the 100 bytes left.
            if (resource.offset > bytes.size() || resource.size > bytes.size() - resource.offset)
            {
                reason = "the version resource lies outside the file";
                return {};
            }
            // The resource offset counts from the start of the file, so the block is taken from
            // the file's bytes and not from the mapped image.
            const std::uint8_t* block = bytes.data() + resource.offset;
            Platform::VersionValue value;
            if (!Platform::FindVersionValue(block, resource.size, kProductVersionKey, value))
            {
                reason = "the version resource has no US-English ProductVersion string";
                return {};
            }
            std::string text = Platform::NarrowVersionText(block, resource.size, value);
            if (text.empty())
                reason = "the ProductVersion string is empty";
            return text;
        }

        // Mapping takes SizeOfImage bytes at once, so the size the header
        // claims is held against the file first: an image is mostly the
        // file's own bytes, and the zeros of uninitialised data beyond them
        // may come to 16 times the file and 64 MiB more (the game's
        // executable, the stand-in and every PE32+ file Wine ships stay well
        // inside; a header of 512 bytes once asked for 1 GiB).
        bool ImageSizeFitsFile(const Platform::PeImage& image, std::size_t fileSize, std::string& problem)
        {
            // The ull factors make the sum 64 bits wide even where std::size_t has 32. A file of 1
            // MiB may claim up to 16 + 64 = 80 MiB; a claim of exactly the limit is still
            // accepted.
            const std::uint64_t limit = 16ull * fileSize + 64ull * 1024 * 1024;
            if (image.SizeOfImage() <= limit)
                return true;
            problem = "claims an image of " + Hex(image.SizeOfImage()) + " bytes (SizeOfImage), more than a file of " +
                      Hex(fileSize) + " bytes can fill";
            return false;
        }

        // The settings file whose range is checked: --ini, or the first default found.
        std::string DefaultSettingsFile(const std::string& toolDirectory, const std::string& exePath,
                                        std::vector<std::string>& looked)
        {
            // The order is the order of preference: the tool's own folder, its LorvaneAE
            // subfolder, then the game's plug-in folder. The first regular file wins.
            std::vector<fs::path> candidates;
            if (!toolDirectory.empty())
            {
                candidates.push_back(fs::path(toolDirectory) / kSettingsName);
                candidates.push_back(fs::path(toolDirectory) / "LorvaneAE" / kSettingsName);
            }
            // For a bare file name such as "Game.exe" the parent path is empty, and this candidate
            // becomes relative to the current folder.
            candidates.push_back(fs::path(exePath).parent_path() / "Data" / "SKSE" / "Plugins" / "LorvaneAE" /
                                 kSettingsName);
            for (const fs::path& candidate : candidates)
            {
                // Noted before the test, so that when none exists `looked` holds every path tried,
                // for the "not checked" line of the report.
                looked.push_back(candidate.string());
                if (IsRegularFile(candidate.string()))
                    return candidate.string();
            }
            return {};
        }
    }

    // Everything that can make the executable unusable is settled before the report starts:
    // arguments, file, PE headers, claimed size and mapping, each ending with status 2. Then come
    // the image line, the version and its range, the table of entries and the verdict. Missing
    // entries do not end the scan; they are remembered and decide the verdict and the exit status.
    int ScanExe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& toolDirectory)
    {
        ParsedArgs parsed;
        if (!ParseArgs("scan-exe", args, {{"--ini", true}}, 1, parsed, err))
            return kExitUsage;
        if (parsed.help)
        {
            out << kScanExeHelp;
            return kExitOk;
        }
        const std::string& exePath = parsed.positional[0];

        std::vector<std::uint8_t> bytes;
        if (!ReadImageFile(exePath, bytes, err))
            return kExitUsage;
        // The headers are checked here without mapping anything; the size test below needs
        // SizeOfImage from an image that passed.
        const Platform::PeImage image(bytes);
        if (!image.Ok())
        {
            FileError(err, exePath, image.ErrorMessage());
            return kExitUsage;
        }
        std::string sizeProblem;
        // Has to stay ahead of image.Map(), which would otherwise try to allocate whatever size
        // the header claims.
        if (!ImageSizeFitsFile(image, bytes.size(), sizeProblem))
        {
            FileError(err, exePath, sizeProblem);
            return kExitUsage;
        }

        // The settings file with the range, checked before any output.
        std::string iniPath = parsed.Value("--ini");
        // Filled only when the default places are searched, which is also the only case in which
        // the list is printed.
        std::vector<std::string> looked;
        std::string iniBytes;
        // A file named with --ini must be readable, or the command ends with status 2. When none
        // of the default places has a file, `iniPath` stays empty and the range check is skipped.
        if (!iniPath.empty())
        {
            if (!ReadSettingsFile(iniPath, iniBytes, err))
                return kExitUsage;
        }
        else
        {
            iniPath = DefaultSettingsFile(toolDirectory, exePath, looked);
        }

        std::vector<std::uint8_t> mapped;
        if (!image.Map(mapped))
        {
            FileError(err, exePath, "cannot be mapped: not enough memory for " + Hex(image.SizeOfImage()) + " bytes");
            return kExitUsage;
        }
        // The span refers to the memory of `mapped`, and the matches and addresses in `probes` are
        // addresses in terms of it. The vector must therefore not be resized or released before
        // the table has been built.
        const Platform::ImageSpan span{reinterpret_cast<std::uintptr_t>(mapped.data()), mapped.size()};
        const auto probes = EntryPoints::TryResolveAll(span);

        out << exePath << ": PE32+ x64, ImageBase " << Hex(image.ImageBase()) << ", SizeOfImage "
            << Hex(image.SizeOfImage()) << ", " << Plural(image.Sections().size(), "section", "sections") << "\n";

        // The version, as ReadApplicationInfo() reads it.
        std::string reason;
        const std::string productVersion = ReadProductVersion(image, bytes, reason);
        VersionNumbers version{};
        if (!productVersion.empty())
            ParseVersion(productVersion, version);
        if (productVersion.empty())
            out << "ProductVersion:     none (" << reason << "); the plug-in reads 0.0.0.0\n";
        else
            out << "ProductVersion:     " << Printable(productVersion) << "\n";

        // Stays false when no settings file is found, so an unchecked range does not turn the exit
        // status into 1.
        bool rangeRefused = false;
        if (iniPath.empty())
        {
            out << "MODULE DATA range:  not checked: no settings file at";
            // Separators depend on the place in the list: three paths read "A, B or C", and a
            // single one gets just a space before it.
            for (std::size_t i = 0; i < looked.size(); ++i)
                out << (i ? (i + 1 == looked.size() ? " or " : ", ") : " ") << looked[i];
            out << " (give one with --ini FILE)\n";
        }
        else
        {
            IniDocument settings;
            if (!LoadIniDocument(iniPath, settings))
            {
                FileError(err, iniPath, "cannot be read");
                return kExitUsage;
            }
            const IniSection module = settings.get("MODULE DATA");
            VersionNumbers minVersion{}, maxVersion{};
            ParseVersion(module.get("ApplicationMinVersion"), minVersion);
            ParseVersion(module.get("ApplicationMaxVersion"), maxVersion);
            // Both limits start at zero before they are parsed. The result is kept as well as
            // printed, because the verdict and the exit status at the end depend on it.
            rangeRefused = !VersionInRange(version, minVersion, maxVersion);
            out << "MODULE DATA range:  " << VersionText(minVersion) << " to " << VersionText(maxVersion) << " ("
                << iniPath << "): " << (rangeRefused ? "refuses " : "accepts ") << VersionText(version) << "\n";
        }
        out << "\n";

        Table table;
        table.Row({"#", "entry", "when", "rule", "status", "offset", "from hint", "resolved", "absolute"});
        std::size_t found = 0;
        // These two remember the first missing entry of each kind in table order. They point into
        // `probes`, which is not changed after it is made, so they are still good when the verdict
        // is printed.
        const EntryPoints::Probe* firstEager = nullptr;
        const EntryPoints::Probe* firstLazy = nullptr;
        std::size_t index = 0;
        for (const EntryPoints::Probe& probe : probes)
        {
            ++index;
            const GameEntryPoint& entry = *probe.entry;
            const Scanner::Resolution& r = probe.resolution;
            const bool eager = entry.When() == EntryWhen::Eager;
            std::string ruleText;
            // RuleName returns a pointer into `ruleText`; the row copies it into a string of its
            // own at once, so the next round may start with a fresh one.
            std::vector<std::string> row = {std::to_string(index), entry.Name(), eager ? "at-load" : "first-use",
                                            RuleName(entry.Rule(), ruleText), Scanner::StatusName(r.status)};
            if (r.status == Scanner::Status::Found)
            {
                ++found;
                // The match is an address in this process, where `mapped` happens to lie.
                // Subtracting the base gives an offset that is the same on every run and can be
                // compared with the hint.
                const std::uint64_t offset = r.match - span.base;
                row.push_back(Hex(offset, 8));
                // The unsigned difference wraps when the match lies before the hint, and the cast
                // turns it back into a negative number: offset 0x1000 with hint 0x1200 gives
                // -0x200.
                row.push_back(SignedHex(static_cast<std::int64_t>(offset - entry.Hint())));
                if (ShowsResolved(entry.Rule()))
                {
                    // Kept signed because a rule can lead to an address below the image base; such
                    // a result is printed with its sign and not as a huge unsigned number.
                    const std::int64_t resolved = static_cast<std::int64_t>(r.address - span.base);
                    row.push_back(resolved < 0 ? SignedHex(resolved) : Hex(static_cast<std::uint64_t>(resolved), 8));
                    // Uses the ImageBase of the header, not the address of `mapped`. The unsigned
                    // sum also holds for a negative offset: base 0x140000000 with -0x10 gives
                    // 0x13FFFFFF0.
                    row.push_back(Hex(image.ImageBase() + static_cast<std::uint64_t>(resolved)));
                }
            }
            else
            {
                // Dashes fill the offset and hint columns. The resolved and absolute cells are
                // left off, as they are for a found Direct(0) row.
                row.insert(row.end(), {"-", "-"});
                if (eager && !firstEager)
                    firstEager = &probe;
                if (!eager && !firstLazy)
                    firstLazy = &probe;
            }
            table.Row(std::move(row));
        }
        table.Print(out, "");
        out << "\n";

        if (firstEager || firstLazy)
            out << "A missing entry means that this game build's code differs from the builds the plug-in\n"
                   "knows: it cannot run on it until its signatures are updated (see lorvane scan-exe --help).\n";
        out << exePath << ": " << found << " of " << probes.size() << " entry points found; ";
        char fatal[128];
        // Puts the failure of one probe into words. NotFound shows the hint cut to its low 32
        // bits, to fit the %x; any other status is reported as a malformed signature, so it must
        // not be called for an entry that was found.
        auto fatalText = [&](const EntryPoints::Probe& probe) {
            if (probe.resolution.status == Scanner::Status::NotFound)
                std::snprintf(fatal, sizeof(fatal), "Signature with search_start=%x not found!",
                              static_cast<unsigned int>(probe.entry->Hint() & 0xFFFFFFFFu));
            else
                std::snprintf(fatal, sizeof(fatal), "its signature is malformed (%s)",
                              Scanner::StatusName(probe.resolution.status));
            return std::string(fatal);
        };
        // The tests follow the order in which the plug-in would meet the failures: at load, at
        // start-up, on first use. One cause is named: with an at-load entry missing and the
        // version refused, the line speaks of the entry.
        if (firstEager)
            out << "the plug-in would stop the game at load: " << firstEager->entry->Name() << " is missing (\""
                << fatalText(*firstEager) << "\")\n";
        else if (rangeRefused)
            out << "the plug-in would stop at start-up: \"m_ApplicationVersion not supported: v"
                << VersionText(version) << "\"\n";
        else if (firstLazy)
            out << "the plug-in would load, then stop the game when " << firstLazy->entry->Name()
                << " is first used (\"" << fatalText(*firstLazy) << "\")\n";
        else
            out << "the plug-in would load\n";

        // Any one of the three failures gives status 1, including those the verdict line did not
        // name.
        return firstEager || firstLazy || rangeRefused ? kExitProblems : kExitOk;
    }
}
