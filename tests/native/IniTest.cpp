// The INI reader and writer: line classification, reading, the merge that
// saving into an existing file performs, and saves that must fail safely.
#include "config/Ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;

    using Settings = std::vector<std::tuple<std::string, std::string, std::string>>;

    // Sections and keys come out in the order in which the settings first name them, because
    // subscripting inserts a missing entry at the end and leaves a present one in place. A key
    // given twice therefore keeps its first position and takes the last value.
    IniDocument MakeDocument(const Settings& settings, std::initializer_list<const char*> emptySections = {})
    {
        IniDocument document;
        for (const auto& [section, key, value] : settings)
            document[section][key] = value;
        // The subscript alone inserts a section without keys, which a settings triple cannot
        // express. These sections follow the ones from the settings, so their position in a
        // rendered file is last.
        for (const char* name : emptySections)
            document[name];
        return document;
    }

    // "A{k=1,j=2}B{}" - order and contents of a document in one comparable text.
    std::string Describe(const IniDocument& document)
    {
        // Nothing is escaped here, so "A{a=b=1}" can stand for key "a=b" with value "1" or key "a"
        // with value "b=1". Pick test data where that difference does not matter, or check the key
        // separately.
        std::string text;
        for (const auto& [name, section] : document)
        {
            text += name + "{";
            bool first = true;
            for (const auto& [key, value] : section)
            {
                text += (first ? "" : ",") + key + "=" + value;
                first = false;
            }
            text += "}";
        }
        return text;
    }

    // A fatal assertion leaves just this helper, not the calling test, and needs a void return
    // type. The calling test goes on after a failed write, with the failure already recorded.
    void WriteBytes(const std::string& path, const std::string& bytes)
    {
        // Binary mode keeps the bytes as given, which matters because the tests tell CRLF from
        // bare LF.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(std::fclose(file), 0);
    }

    // Reads through ReadFileBytes, so its size limit applies here too. A failed read is reported
    // by the expectation, since a function that returns a string cannot use the fatal form.
    std::string ReadBytes(const std::string& path)
    {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
        return bytes;
    }

    class IniFileTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp needs the six trailing X characters and overwrites them in the buffer, so
            // the string must be writable and holds the real folder name only after the call. Each
            // test gets a folder of its own.
            std::string pattern = testing::TempDir() + "ini-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            m_Folder = pattern;
            m_Path = m_Folder + "/LorvaneAE.ini";
        }
        void TearDown() override
        {
            // The error_code overload reports a failed removal through this variable instead of
            // throwing out of the teardown.
            std::error_code ignored;
            fs::remove_all(m_Folder, ignored);
        }

        // SetUp creates the folder but not the file at m_Path, so a test that saves without
        // writing first covers the new-file case.
        std::string m_Folder;
        std::string m_Path;
    };
}

// ---- line classification ---------------------------------------------------

TEST(IniParseLine, ClassifiesLines)
{
    // For a header, first is the trimmed section name; for a key line, first is the unescaped key
    // and second the trimmed value. The other kinds must leave both strings empty.
    struct Case
    {
        const char* line;
        IniLineKind kind;
        const char* first;
        const char* second;
    };
    // The last "]" closes a header, so "[a]b]" names "a]b". A ";" ends the text looked at for a
    // header, yet stays part of a value: "key = value ; note" gives "value ; note". The first
    // unescaped "=" separates key from value, so "a=b=c" splits into "a" and "b=c", while "a\=b"
    // has no separator at all and is unrecognised.
    const Case cases[] = {
        {"", IniLineKind::Blank, "", ""},
        {" \t\f\v ", IniLineKind::Blank, "", ""},
        {"[GENERAL] ; main", IniLineKind::SectionHeader, "GENERAL", ""},
        {"[ GENERAL ]", IniLineKind::SectionHeader, "GENERAL", ""},
        {"  [a]b] ", IniLineKind::SectionHeader, "a]b", ""},
        {"[GEN", IniLineKind::Unrecognised, "", ""},
        {"[a;b]=1", IniLineKind::Unrecognised, "", ""},   // cut at ";" first
        {"[GEN=1", IniLineKind::KeyValue, "[GEN", "1"},   // no "]": read as a key line
        {"a\\=b = 1", IniLineKind::KeyValue, "a=b", "1"},
        {"key = value ; note", IniLineKind::KeyValue, "key", "value ; note"},
        {"a=b=c", IniLineKind::KeyValue, "a", "b=c"},
        {"k = a\\=b", IniLineKind::KeyValue, "k", "a\\=b"},   // values are not unescaped
        {"  key  =  ", IniLineKind::KeyValue, "key", ""},
        {"a\\=b", IniLineKind::Unrecognised, "", ""},
        {"# note", IniLineKind::Unrecognised, "", ""},
        {"; note", IniLineKind::Comment, "", ""},
        {"  ;k=1", IniLineKind::Comment, "", ""},
    };
    for (const Case& c : cases)
    {
        const IniParsedLine parsed = ParseIniLine(c.line);
        EXPECT_EQ(parsed.kind, c.kind) << '"' << c.line << '"';
        EXPECT_EQ(parsed.first, c.first) << '"' << c.line << '"';
        EXPECT_EQ(parsed.second, c.second) << '"' << c.line << '"';
    }
}

TEST(IniSplitLines, DropsCarriageReturnsAndZeroBytes)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The count of lines is the count of line feeds plus one, so a final line break yields a last
    // empty string. The last case passes its length, 9, because a plain literal would stop at the
    // zero byte; its two line feeds give "xyz" and two empty lines.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\r\nb\nc\r\n", {"a", "b", "c", ""}},
        {std::string("x\ry\0z\r\r\n\n", 9), {"xyz", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitIniLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

// ---- the ordered maps -------------------------------------------------------

TEST(IniMaps, TrimmedExactKeysInInsertionOrder)
{
    IniDocument document;
    // The name is trimmed on insertion, so this section is stored as "GENERAL". The reference is
    // used for all the insertions below.
    IniSection& general = document[" GENERAL\t"];
    general["b"] = "1";
    // This reference is held across the hundred insertions that follow and then written through.
    // Storage that moves its elements when it grows would leave it dangling.
    std::string& a = general["  a  "];
    a = "2";
    for (int i = 0; i < 100; ++i)
        general["k" + std::to_string(i)] = "x";   // references stay valid while keys are added
    a = "3";
    general["b"] = "4";   // keeps its first place
    document["HIDE"];

    EXPECT_TRUE(document.has("GENERAL"));
    // Lookups trim their argument as insertion does, and vertical tab and line feed count as
    // blanks.
    EXPECT_TRUE(document.has("\vGENERAL\n"));
    EXPECT_FALSE(document.has("general"));
    EXPECT_TRUE(document.get("GENERAL").has(" a"));
    EXPECT_FALSE(document.get("GENERAL").has("A"));
    EXPECT_EQ(document.get("GENERAL").get("a"), "3");
    EXPECT_EQ(document.get("GENERAL").get("b"), "4");
    // A missing key and a key with an empty value both give an empty string from get; has tells
    // them apart.
    EXPECT_EQ(document.get("GENERAL").get("missing"), "");
    EXPECT_TRUE(document.get("missing").empty());
    EXPECT_FALSE(document.has("missing"));
    EXPECT_FALSE(document.get("GENERAL").has("missing"));   // get inserts nothing

    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document.begin()->first, "GENERAL");
    EXPECT_EQ(std::next(document.begin())->first, "HIDE");
    const IniSection section = document.get("GENERAL");
    // The 102 keys are "b", "a" and "k0" to "k99". The second assignment to "b" added none.
    ASSERT_EQ(section.size(), 102u);
    EXPECT_EQ(section.begin()->first, "b");
    EXPECT_EQ(std::next(section.begin())->first, "a");
    EXPECT_EQ(std::prev(section.end())->first, "k99");
}

// ---- reading ----------------------------------------------------------------

TEST_F(IniFileTest, LoadsFiles)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* document;
    };
    // An unrecognised line such as "[GEN" does not end the current section. A repeated header
    // reopens the first section of that name: in "repeated section" the second [A] changes k to 2
    // and adds n, and A still stands before B. With a byte-order mark the first line does not
    // start with "[", so it is no header, and k=1 falls away as a key above the first section.
    const Case cases[] = {
        {"line table",
         "[GENERAL] ; main\r\nkey = value ; note\r\n[GEN\r\n# note\r\n; note\r\n[ HIDE ]\r\na\\=b = 1",
         "GENERAL{key=value ; note}HIDE{a=b=1}"},
        {"keys before the first section", "top=1\r\n; c\r\n[A]\r\nk=2", "A{k=2}"},
        {"CRLF", "[A]\r\nk=1\r\nj=2\r\n", "A{k=1,j=2}"},
        {"LF", "[A]\nk=1\nj=2\n", "A{k=1,j=2}"},
        {"mixed", "[A]\r\nk=1\nj=2\r\n", "A{k=1,j=2}"},
        {"repeated key", "[A]\r\nk=1\r\nj=2\r\nk=3", "A{k=3,j=2}"},
        {"repeated section", "[A]\r\nk=1\r\n[B]\r\n[A]\r\nk=2\r\nn=3", "A{k=2,n=3}B{}"},
        {"case-sensitive", "[A]\r\nk=1\r\nK=2\r\n[a]", "A{k=1,K=2}a{}"},
        {"byte-order mark stays in the first line", "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nj=2", "B{j=2}"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases)
    {
        WriteBytes(m_Path, c.bytes);
        // A new document for each case, so that no entry of the previous file can make a
        // comparison pass.
        IniDocument document;
        EXPECT_TRUE(LoadIniDocument(m_Path, document)) << c.name;
        EXPECT_EQ(Describe(document), c.document) << c.name;
    }
}

TEST_F(IniFileTest, KeepsTheLinesTheMergeNeeds)
{
    WriteBytes(m_Path, "top=1\r\n; head\r\n# note\r\n\r\n[A] ; x\n  k = 1\r\n[GEN\r\n\t; c\r\n");
    IniDocument document;
    // The stale entry shows that a successful load replaces the list instead of appending to it.
    std::vector<std::string> kept = {"stale"};
    ASSERT_TRUE(LoadIniDocument(m_Path, document, &kept));
    // Kept lines are raw text, with indentation and the note after a header. Left out are "top=1",
    // which has no section, and the unrecognised "# note" and "[GEN". The last empty string stands
    // for the final line break and lets a save write it again.
    const std::vector<std::string> expected = {"; head", "", "[A] ; x", "  k = 1", "\t; c", ""};
    EXPECT_EQ(kept, expected);
}

TEST_F(IniFileTest, LoadFailsWithoutTouchingTheDocument)
{
    IniDocument document = MakeDocument({{"A", "k", "1"}});
    // Both outputs start filled, so a load that cleared either of them before failing would be
    // noticed.
    std::vector<std::string> kept = {"old"};
    EXPECT_FALSE(LoadIniDocument(m_Folder + "/missing.ini", document, &kept));
    EXPECT_FALSE(LoadIniDocument(m_Folder, document, &kept));   // a folder is no file
    EXPECT_EQ(Describe(document), "A{k=1}");
    EXPECT_EQ(kept, std::vector<std::string>{"old"});
}

// A settings file is read up to 16 MiB; a larger one is refused whole, says
// so, and is never written over.
TEST_F(IniFileTest, FilesLargerThanTheLimitAreRefused)
{
    const std::string text = "[A]\r\nk=1\r\n";
    // The text takes 10 bytes, so 16777206 semicolons bring the file to exactly 16777216. They
    // form one long comment line, which adds nothing to the document.
    std::string bytes = text + std::string(16 * 1024 * 1024 - text.size(), ';');
    WriteBytes(m_Path, bytes);
    IniDocument document;
    Platform::ReadStatus status;
    ASSERT_TRUE(LoadIniDocument(m_Path, document, nullptr, &status)) << "16 MiB is within the limit";
    EXPECT_EQ(Describe(document), "A{k=1}");

    // One byte more, 16777217, crosses the limit.
    bytes += ';';
    WriteBytes(m_Path, bytes);
    // Other contents than the file's, so that a partial load could not pass for an untouched
    // document.
    document = MakeDocument({{"B", "j", "2"}});
    EXPECT_FALSE(LoadIniDocument(m_Path, document, nullptr, &status));
    EXPECT_EQ(status.code, Platform::ReadStatus::Code::TooLarge);
    EXPECT_EQ(Describe(document), "B{j=2}");
    std::string read = "unchanged";
    EXPECT_FALSE(ReadFileBytes(m_Path, read));
    EXPECT_EQ(read, "unchanged");

    SaveFailure failure;
    // Saving has to read the existing file to merge into it, so the read limit also stops the save
    // before anything is written.
    EXPECT_FALSE(SaveIniDocument(m_Path, MakeDocument({{"A", "k", "2"}}), &failure));
    EXPECT_EQ(failure.problem, "it is larger than 16 MiB (16777216 bytes), the limit for a settings file");
    EXPECT_EQ(fs::file_size(m_Path), bytes.size());
}

// ---- writing ----------------------------------------------------------------

TEST_F(IniFileTest, SaveMergesIntoTheExistingLayout)
{
    // The settings are the whole wanted document, not a list of changes: a section or key of the
    // old file that they do not name is removed.
    struct Case
    {
        const char* name;
        std::string before;
        Settings settings;
        std::string after;
    };
    // Values are compared as trimmed text, and an equal one leaves its line alone. A changed one
    // replaces all that follows the equals sign and its blanks, so "j = 0 ; old note" loses the
    // note, which was part of the value. Comments outlive a dropped section: without X, its
    // header, its key and one empty line go, while "; about X" and the second empty line stay. New
    // keys follow the last kept key, or the header if none is left, as when "Key" is dropped and
    // "key" added.
    const Case cases[] = {
        {"unchanged values keep their exact text",
         "[A]\r\n  k  =  1 ; c\r\n;note\r\n[B]\r\nf=0.5",
         {{"A", "k", "1 ; c"}, {"B", "f", "0.5"}},
         "[A]\r\n  k  =  1 ; c\r\n;note\r\n[B]\r\nf=0.5"},
        {"a changed value keeps indentation and spacing",
         "[A]\r\n  k  =  0\r\nj\t=\t0 ; old note",
         {{"A", "k", "1"}, {"A", "j", " 2 "}},
         "[A]\r\n  k  =  1\r\nj\t=\t2"},
        {"an empty value gets the new value after the equals sign and its blanks",
         "[A]\r\nk=\r\nj =   ",
         {{"A", "k", "5"}, {"A", "j", "6"}},
         "[A]\r\nk=5\r\nj =   6"},
        {"escaped equals sign in a key",
         "[A]\r\na\\=b = 1",
         {{"A", "a=b", "2"}},
         "[A]\r\na\\=b = 2"},
        {"new keys go after the last key of their section",
         "[A]\r\nk=1\r\n; end of A\r\n\r\n[B]\r\nj=1\r\n\r\n; tail",
         {{"A", "k", "1"}, {"A", "n", "2"}, {"A", "a=b", "3"}, {"B", "j", "1"}, {"B", "m", "4"}},
         "[A]\r\nk=1\r\nn=2\r\na\\=b=3\r\n; end of A\r\n\r\n[B]\r\nj=1\r\nm=4\r\n\r\n; tail"},
        {"new keys in a section without keys go right after its header",
         "[A]\r\n; only a comment",
         {{"A", "k", "1"}},
         "[A]\r\nk=1\r\n; only a comment"},
        {"new sections are appended without a blank line",
         "[A]\r\nk=1",
         {{"A", "k", "1"}, {"C", "x", "1"}, {"C", "y", "2"}},
         "[A]\r\nk=1\r\n[C]\r\nx=1\r\ny=2"},
        {"new sections follow the final line break",
         "[A]\r\nk=1\r\n",
         {{"A", "k", "1"}, {"C", "x", "1"}},
         "[A]\r\nk=1\r\n\r\n[C]\r\nx=1"},
        {"a final line break is kept",
         "[A]\r\nk=0\r\n",
         {{"A", "k", "1"}, {"A", "n", "2"}},
         "[A]\r\nk=1\r\nn=2\r\n"},
        {"unknown sections go with their keys and the empty line after them",
         "[A]\r\nk=1\r\n\r\n[X]\r\n; about X\r\nz=1\r\n\r\n\r\n[B]\r\nj=1\r\n",
         {{"A", "k", "1"}, {"B", "j", "1"}},
         "[A]\r\nk=1\r\n\r\n; about X\r\n\r\n[B]\r\nj=1\r\n"},
        {"only a completely empty line counts as the dropped section's blank",
         "[X]\r\nz=1\r\n  \r\n\r\n[A]",
         {{"A", "k", "1"}},
         "  \r\n[A]\r\nk=1"},
        {"unrecognised lines, keys above the first section and unknown keys disappear",
         "top=1\r\n; head\r\n# note\r\n[A]\r\n[GEN\r\nold=1\r\nk=1",
         {{"A", "k", "1"}},
         "; head\r\n[A]\r\nk=1"},
        {"each line of a repeated key is compared with the one value",
         "[A]\r\nk=1\r\nk=2\r\nk=3",
         {{"A", "k", "2"}},
         "[A]\r\nk=2\r\nk=2\r\nk=2"},
        {"names and keys match with case",
         "[A]\r\nKey=1\r\n[a]\r\nkey=1",
         {{"A", "key", "2"}},
         "[A]\r\nkey=2"},
        {"a section whose header stands twice gets its new keys once, after its first copy",
         "[A]\r\nk=1\r\n[B]\r\nj=1\r\n[A]\r\nm=2",
         {{"A", "k", "1"}, {"A", "m", "2"}, {"A", "n", "3"}, {"B", "j", "1"}},
         "[A]\r\nk=1\r\nn=3\r\n[B]\r\nj=1\r\n[A]\r\nm=2"},
        {"bare line feeds are written as CRLF",
         "[A]\nk=0\n; c\n[B]\nj=1",
         {{"A", "k", "1"}, {"B", "j", "1"}},
         "[A]\r\nk=1\r\n; c\r\n[B]\r\nj=1"},
        {"a byte-order mark line is dropped with the keys under it",
         "\xEF\xBB\xBF[A]\r\nk=1",
         {{"A", "k", "1"}},
         "[A]\r\nk=1"},
    };
    for (const Case& c : cases)
    {
        // The file is written anew for each case, since the save before it changed the same path.
        WriteBytes(m_Path, c.before);
        EXPECT_TRUE(SaveIniDocument(m_Path, MakeDocument(c.settings))) << c.name;
        EXPECT_EQ(ReadBytes(m_Path), c.after) << c.name;
    }
}

TEST_F(IniFileTest, SaveToAMissingFileRendersTheDocument)
{
    // The settings cannot name an empty section, so B is passed apart and comes last.
    const IniDocument document =
        MakeDocument({{"A", "k", "1"}, {"A", "a=b", " 2 "}, {"C", "x", ""}}, {"B"});
    ASSERT_TRUE(SaveIniDocument(m_Path, document));
    // Line breaks stand between lines, not after the last one. The value " 2 " is trimmed, and the
    // equals sign inside the key is escaped so that the reader does not split there.
    EXPECT_EQ(ReadBytes(m_Path), "[A]\r\nk=1\r\na\\=b=2\r\n[C]\r\nx=\r\n[B]");

    IniDocument loaded;
    ASSERT_TRUE(LoadIniDocument(m_Path, loaded));
    EXPECT_EQ(Describe(loaded), "A{k=1,a=b=2}C{x=}B{}");

    const std::string empty = m_Folder + "/empty.ini";
    // An empty document still creates a file, of zero bytes.
    ASSERT_TRUE(SaveIniDocument(empty, IniDocument()));
    EXPECT_EQ(ReadBytes(empty), "");
}

TEST_F(IniFileTest, SavingTwiceIsByteIdentical)
{
    // The input has bare line feeds, a note inside a value, a section to drop and a final line
    // break, so the first save has to change something of each sort.
    WriteBytes(m_Path,
               "; settings\n[GENERAL]\nbEnableHead = 0 ; show the head\nfScale=1.0\n\n"
               "[OLD]\nx=1\n\n[FOV]\nfFOV = 90\n");
    // Numbers are compared as text: "1.0" differs from "1.000000", so that line is rewritten.
    // CAMERA is new and is appended after the final line break, which leaves an empty line above
    // its header.
    const IniDocument document = MakeDocument({{"GENERAL", "bEnableHead", "1"},
                                               {"GENERAL", "fScale", "1.000000"},
                                               {"GENERAL", "fNew", "0.500000"},
                                               {"FOV", "fFOV", "90.000000"},
                                               {"CAMERA", "fX", "-2.000000"}});
    ASSERT_TRUE(SaveIniDocument(m_Path, document));
    const std::string first = ReadBytes(m_Path);
    EXPECT_EQ(first,
              "; settings\r\n[GENERAL]\r\nbEnableHead = 1\r\nfScale=1.000000\r\nfNew=0.500000\r\n\r\n"
              "[FOV]\r\nfFOV = 90.000000\r\n\r\n[CAMERA]\r\nfX=-2.000000");
    // Now each value matches and no key is new, so the merge must return its input. A save that
    // added a blank line or moved a key each time would fail here.
    ASSERT_TRUE(SaveIniDocument(m_Path, document));
    EXPECT_EQ(ReadBytes(m_Path), first);
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFile)
{
    const std::string old = "[A]\r\nk=0\r\n; keep me\r\n";
    const IniDocument document = MakeDocument({{"A", "k", "1"}, {"B", "j", "2"}});

    SaveFailure failure;
    EXPECT_FALSE(SaveIniDocument("", document, &failure));
    EXPECT_EQ(failure.problem, "no file name");

    // The target is a folder.
    const std::string folder = m_Folder + "/folder.ini";
    ASSERT_TRUE(fs::create_directory(folder));
    // The file inside shows that the folder was neither emptied nor replaced.
    WriteBytes(folder + "/inside", "x");
    // The merge reads the target first, so the problem reported is about reading, not writing.
    EXPECT_FALSE(SaveIniDocument(folder, document, &failure));
    EXPECT_EQ(failure.problem, "it cannot be read");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadBytes(folder + "/inside"), "x");

    // The target's folder is a regular file.
    WriteBytes(m_Path, old);
    // A path below a regular file cannot be opened or created. No problem text is checked here,
    // just the refusal and the untouched bytes of the file that stands in the way.
    EXPECT_FALSE(SaveIniDocument(m_Path + "/sub.ini", document, &failure));
    EXPECT_EQ(ReadBytes(m_Path), old);
}

TEST(IniKeyLines, WhichKeysAndValuesReadBack)
{
    // The last field tells whether the line written for this key and value parses to the same
    // trimmed key and value.
    struct Case
    {
        std::string key;
        std::string value;
        bool readsBack;
    };
    // Key "k\" would be written "k\=1", where "\=" is an escaped equals sign and no separator
    // remains. "[k" passes because no "]" makes it a header, while "[k]x" has one. Line feeds
    // would split the line, and the splitter drops zero bytes, so neither can survive in a key or
    // value.
    const Case cases[] = {
        {"k", "1", true},
        {"a=b", "1", true},         // written a\=b
        {"a\\=b", "1", true},      // a backslash before an escaped equals sign
        {"#k", "1", true},
        {"[k", "1", true},
        {"", "1", true},
        {"k", "a=b ; c", true},
        {"k\\", "1", false},       // k\=1: the separator reads as an escape
        {"q\\ ", "3", false},      // trimmed to q\ first
        {";k", "1", false},         // a comment
        {"[k]", "1", false},        // a section header
        {"[k]x", "1", false},
        {"k\nj", "1", false},
        {std::string("k\0j", 3), "1", false},
        {"k", "1\r\n[B]", false},
        {"k", std::string("1\0", 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniKeyLineReadsBack(c.key, c.value), c.readsBack) << testing::PrintToString(c.key) << " = "
                                                                    << testing::PrintToString(c.value);
    // A "]" inside the name is harmless because the last one closes the header. A semicolon would
    // cut the header before its bracket, and a line feed would split it.
    EXPECT_TRUE(IniHeaderReadsBack("a]b"));
    EXPECT_TRUE(IniHeaderReadsBack(""));
    EXPECT_FALSE(IniHeaderReadsBack("a;b"));
    EXPECT_FALSE(IniHeaderReadsBack("a\nb"));
}

// Three keys that the writer once wrote as lines reading back as one key (a
// key that ends in a backslash eats the separator): such a document is
// refused, whether the file is new or merged into, and the file is left as
// it was. The key the problem names is the one that cannot be written.
TEST_F(IniFileTest, SaveRefusesKeysThatWouldNotReadBack)
{
    // The blank before the equals sign keeps the backslash from escaping it, so the second line
    // gives key "k\" with value "x=2". Written without that blank it would be "k\=x=2", which
    // reads as key "k=x" with value "2" and would overwrite the first line's 1.
    WriteBytes(m_Path, "[a]\r\nk\\=x=1\r\nk\\ =x=2\r\nq\\ =3\r\n");
    IniDocument three;
    ASSERT_TRUE(LoadIniDocument(m_Path, three));
    ASSERT_EQ(Describe(three), "a{k=x=1,k\\=x=2,q\\=3}");

    struct Case
    {
        const char* name;
        const char* before;  // null: no file yet
        IniDocument document;
        const char* named;
    };
    // In the new file "k=x" comes first but can be escaped, so "k\" is the first key to be
    // refused. The line-break case changes a key the file already has, so rewritten lines are
    // checked as well as added ones.
    const Case cases[] = {
        {"a new file", nullptr, three, "the key \"k\\\" in [a]"},
        {"a new key in a file", "[a]\r\nj=1\r\n", MakeDocument({{"a", "j", "1"}, {"a", "q\\", "3"}}),
         "the key \"q\\\" in [a]"},
        {"a new section in a file", "[a]\r\nj=1", MakeDocument({{"a", "j", "1"}, {"b", ";k", "1"}}),
         "the key \";k\" in [b]"},
        {"a value with a line break", "[a]\r\nj=1", MakeDocument({{"a", "j", "2\n[b]"}}), "the key \"j\" in [a]"},
        {"a section name with a semicolon", nullptr, MakeDocument({{"a;b", "k", "1"}}),
         "the section name \"a;b\""},
    };
    for (const Case& c : cases)
    {
        // The checks below carry no case name of their own; the trace adds it to each failure in
        // this pass.
        SCOPED_TRACE(c.name);
        const std::string path = m_Folder + "/refused.ini";
        // Clears what the previous case left, so a case without prior contents really starts with
        // no file. Removing a missing file is not an error.
        fs::remove(path);
        if (c.before)
            WriteBytes(path, c.before);
        SaveFailure failure;
        EXPECT_FALSE(SaveIniDocument(path, c.document, &failure));
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(failure.problem.rfind(c.named, 0), 0u) << failure.problem;
        EXPECT_NE(failure.problem.find("cannot be written so that it reads back the same"), std::string::npos);
        if (c.before)
            EXPECT_EQ(ReadBytes(path), c.before);
        else
            EXPECT_FALSE(fs::exists(path));
    }

    // The file's own odd keys stay as they stand: saving what was read works.
    ASSERT_TRUE(SaveIniDocument(m_Path, three));
    IniDocument again;
    ASSERT_TRUE(LoadIniDocument(m_Path, again));
    EXPECT_EQ(Describe(again), Describe(three));
}
