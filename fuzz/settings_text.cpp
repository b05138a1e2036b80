// The settings' text conversions: any text through the flag, integer (base
// 10 and 16) and float readers, and through every setting of the record.
// Properties: a reader that refuses leaves the value alone; one that accepts
// gives a value its own written form reads back exactly; a camera setting's
// written text reads back to the same written text (what the save writes,
// the next start reads); a number read only in part is the text's start,
// reads whole as the same value, and the part said to be ignored is the rest
// of the text after spaces.
#include "FuzzSupport.h"
#include "config/ConfigSystem.h"
#include "config/NumberReadInPart.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool moduleSetting = in.ConsumeBool();
    const std::size_t setting = in.ConsumeIntegral<std::uint16_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    const std::string shown = Fuzz::Show(text);

    // The readers on their own.
    for (const int base : {10, 16})
    {
        std::int32_t value = 0x5A5A5A5A;
        if (!ParseIntText(text, base, value))
        {
            FUZZ_CHECK(value == 0x5A5A5A5A, shown);
            continue;
        }
        char written[16];
        const std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        if (base == 10)
            std::snprintf(written, sizeof(written), "%d", value);
        else
            std::snprintf(written, sizeof(written), "%s%X", value < 0 ? "-" : "", magnitude);
        std::int32_t again = 0;
        FUZZ_CHECK(ParseIntText(written, base, again) && again == value, shown + " -> " + written);
    }

    bool flag = true;
    std::int32_t asInt = 0;
    const bool flagRead = ParseFlagText(text, flag);
    FUZZ_CHECK(flagRead == ParseIntText(text, 10, asInt), shown);
    if (flagRead)
    {
        FUZZ_CHECK(flag == (asInt != 0), shown);
        bool again = !flag;
        FUZZ_CHECK(ParseFlagText(FormatFlagText(flag), again) && again == flag, shown);
    }

    float number = 12345.0f;
    if (ParseFloatText(text, number))
    {
        const std::string written = FormatFloatText(number);
        float again = 0.0f;
        FUZZ_CHECK(ParseFloatText(written, again), shown + " -> " + written);
        FUZZ_CHECK(FormatFloatText(again) == written, shown + " -> " + written + " -> " + FormatFloatText(again));
        if (std::isfinite(number))
            FUZZ_CHECK(std::fabs(again - number) <= 5e-7 * std::fmax(1.0f, std::fabs(number)) + 5e-7f, shown);
    }
    else
        FUZZ_CHECK(number == 12345.0f, shown);

    // Through the record.
    ConfigSystem config;
    const SettingInfo& partInfo = moduleSetting ? kModuleSettings[setting % kModuleSettingCount]
                                                : kCameraSettings[setting % kCameraSettingCount];
    PartlyReadNumber part;
    if (NumberReadInPart(partInfo, text, part))
    {
        const std::string key = std::string(partInfo.key) + " " + shown;
        FUZZ_CHECK(!part.ignored.empty() && part.ignored[0] != ' ' && part.ignored[0] != '\t', key);
        FUZZ_CHECK(text.compare(0, part.read.size(), part.read) == 0, key);
        FUZZ_CHECK(text.size() >= part.read.size() + part.ignored.size() &&
                       text.compare(text.size() - part.ignored.size(), part.ignored.size(), part.ignored) == 0 &&
                       text.find_first_not_of(" \t", part.read.size()) == text.size() - part.ignored.size(),
                   key);
        ConfigSystem whole, partly;
        PartlyReadNumber none;
        FUZZ_CHECK(AssignSettingText(whole, partInfo, part.read) && !NumberReadInPart(partInfo, part.read, none), key);
        FUZZ_CHECK(AssignSettingText(partly, partInfo, text) &&
                       SettingText(whole, partInfo) == SettingText(partly, partInfo),
                   key);
        FUZZ_CHECK(!PartlyReadNumberText(text, part).empty(), key);
    }
    if (moduleSetting)
    {  // read once at start-up, never written back: any text, no crash
        const SettingInfo& info = kModuleSettings[setting % kModuleSettingCount];
        AssignSettingText(config, info, text);
        return 0;
    }
    const SettingInfo& info = kCameraSettings[setting % kCameraSettingCount];
    const std::string before = SettingText(config, info);
    if (!AssignSettingText(config, info, text))
    {
        FUZZ_CHECK(SettingText(config, info) == before, std::string(info.key) + " " + shown);
        return 0;
    }
    const std::string written = SettingText(config, info);
    ConfigSystem next;
    FUZZ_CHECK(AssignSettingText(next, info, written), std::string(info.key) + " " + shown + " -> " + written);
    FUZZ_CHECK(SettingText(next, info) == written, std::string(info.key) + " " + shown + " -> " + written);
    return 0;
}
