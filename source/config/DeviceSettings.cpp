/*
 * Reads DC.csv's optional keys into a DeviceSettings and checks a CA file's text without any TLS
 * library. ReadDeviceSettings walks the rows once and branches on each key. For CaFile it runs
 * ConfigFileProblem, then reads the whole file, then runs CaFileContentProblem. That function
 * frames each PEM block, decodes its base64 with DecodeBase64 and checks the outer DER layout with
 * ReadDerElement. Problems are collected rather than raised, each tagged with its row index, so
 * one pass reports every bad key.
 */
#include "config/DeviceSettings.h"

#include "config/ConfigFiles.h"

#include <fstream>
#include <iterator>

namespace quillet
{
namespace
{
// A whole number from 1 to kMaxLogSetting written as such ("30", not "030",
// " 30", "30x" or "3e1"); 0 otherwise.
int ReadLogSetting (const std::string& value)
{
    // Six digits at most keeps number below 1000000, so the loop cannot overflow an int. A leading
    // '0' rejects padded numbers and "0" itself, which leaves 0 free to mean failure.
    if (value.empty() || value.size() > 6 || value[0] == '0')
        return 0;

    int number = 0;

    for (const auto c : value)
    {
        if (c < '0' || c > '9')
            return 0;

        // For "30" this gives 3, then 3 * 10 + 0 = 30.
        number = number * 10 + (c - '0');
    }

    return number <= kMaxLogSetting ? number : 0;
}

int Base64Value (char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The bytes of the base64 text (whitespace skipped, '=' padding at the end), or
// false when it is not base64.
bool DecodeBase64 (std::string_view text, std::string& bytes)
{
    // bits takes 6 bits per character, so after four characters its low 24 bits hold three bytes,
    // written high byte first.
    std::uint32_t bits = 0;
    int count = 0, padding = 0;

    for (const auto c : text)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;

        if (c == '=')
        {
            ++padding;
            continue;
        }

        const auto value = Base64Value (c);

        // Any letter after a '=' fails, so padding is only accepted at the end.
        if (value < 0 || padding > 0)
            return false;

        bits = (bits << 6) | (std::uint32_t) value;

        if (++count == 4)
        {
            bytes += (char) (bits >> 16);
            bytes += (char) (bits >> 8);
            bytes += (char) bits;
            bits = 0;
            count = 0;
        }
    }

    // Two leftover characters hold 12 bits, whose top 8 make one byte (bits >> 4). Three hold 18
    // bits, which give two bytes (bits >> 10, bits >> 2). A single leftover character, or padding
    // without leftovers, is refused.
    if (count == 2 && padding <= 2)
        bytes += (char) (bits >> 4);
    else if (count == 3 && padding <= 1)
        bytes += (char) (bits >> 10), bytes += (char) (bits >> 2);
    else if (count != 0 || padding > 0)
        return false;

    return true;
}

// The length of the DER element at bytes[at] (a tag and its definite length), its
// contents starting at contents; false when the lengths do not fit.
bool ReadDerElement (const std::string& bytes, std::size_t at, std::size_t& contents, std::size_t& length)
{
    if (at + 2 > bytes.size())
        return false;

    // A length byte below 0x80 is the length itself. Otherwise its low 7 bits count the big-endian
    // length octets that follow: 0x82 0x01 0x00 means 2 octets and a length of 256.
    const auto first = (unsigned char) bytes[at + 1];
    contents = at + 2;

    if (first < 0x80)
    {
        length = first;
    }
    else
    {
        const std::size_t octets = first & 0x7Fu;

        // At most four octets, so the length fits in 32 bits and the octets lie inside the bytes.
        if (octets == 0 || octets > 4 || contents + octets > bytes.size())
            return false;

        length = 0;

        for (std::size_t i = 0; i < octets; ++i)
            length = (length << 8) | (unsigned char) bytes[contents + i];

        contents += octets;
    }

    // Compared as a subtraction so a huge length cannot wrap. contents is at most bytes.size()
    // here because both earlier checks bound it.
    return length <= bytes.size() - contents;
}
} // namespace

std::string CaFileContentProblem (const std::string& text)
{
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int certificates = 0;

    // Searching again from begin + 1 finds the next BEGIN line. The count from 1 names the failing
    // block in each message.
    for (auto begin = text.find (kBegin); begin != std::string::npos; begin = text.find (kBegin, begin + 1))
    {
        ++certificates;
        const auto where = "certificate " + std::to_string (certificates) + " ";
        const auto start = begin + kBegin.size();
        const auto end = text.find (kEnd, start);

        if (end == std::string::npos)
            return where + "has no " + std::string (kEnd) + " line";

        std::string der;

        if (! DecodeBase64 (std::string_view (text).substr (start, end - start), der))
            return where + "is not base64";

        // A certificate is a SEQUENCE filling the whole text, which begins with the
        // SEQUENCE of the signed part.
        std::size_t contents = 0, length = 0, innerContents = 0, innerLength = 0;

        // The outer element must end exactly at the last decoded byte; the inner one need only fit
        // within the bytes.
        if (der.empty() || (unsigned char) der[0] != 0x30 || ! ReadDerElement (der, 0, contents, length) || contents + length != der.size()
            || contents >= der.size() || (unsigned char) der[contents] != 0x30 || ! ReadDerElement (der, contents, innerContents, innerLength))
            return where + "is not a certificate";
    }

    if (certificates == 0)
        return "it holds no certificate (" + std::string (kBegin) + " ... " + std::string (kEnd) + ")";

    return {};
}

std::vector<DeviceSettingProblem> ReadDeviceSettings (const CsvRows& rows, const std::string& deviceConfigFolder, DeviceSettings& settings)
{
    // The settings are reset first so nothing from an earlier call survives. A key that is absent
    // keeps its default, and a key that matches no branch below is ignored.
    settings = {};
    std::vector<DeviceSettingProblem> problems;

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].size() != 2)
            continue;

        const auto& key = rows[i][0];
        const auto& value = rows[i][1];
        std::string problem;

        if (key == "CaFile")
        {
            if (value.empty())
            {
                problem = "CaFile is empty: name the PEM file of the device's certificate, or leave the key out";
            }
            else
            {
                // The resolved path is stored even when a problem follows.
                settings.tls.caFile = ResolveConfigPath (deviceConfigFolder, value);
                problem = ConfigFileProblem ("CA", settings.tls.caFile, kMaxCaFileBytes);

                if (problem.empty())
                {
                    // The file is opened only after ConfigFileProblem reported nothing, so its
                    // size is already within kMaxCaFileBytes.
                    std::ifstream file (settings.tls.caFile, std::ios::in | std::ios::binary);
                    const std::string text { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

                    if (const auto content = CaFileContentProblem (text); ! content.empty())
                        problem = "CA file " + settings.tls.caFile + ": " + content;
                }
            }
        }
        else if (key == "TlsVerifyHost")
        {
            // This is set before the value is checked, so a bad value still marks the key as
            // present.
            settings.hasTlsVerifyHost = true;

            if (value == "yes" || value == "no")
                settings.tls.verifyHost = value == "yes";
            else
                problem = TlsVerifyHostProblem (value);
        }
        else if (key == "LogMaxMegabytes" || key == "LogKeepFiles")
        {
            // A repeated key is read again, so its last valid value wins.
            const auto number = ReadLogSetting (value);

            if (number == 0)
                problem = key + " must be a whole number from 1 to " + std::to_string (kMaxLogSetting) + ", not: " + value;
            else
                (key == "LogMaxMegabytes" ? settings.logMaxMegabytes : settings.logKeepFiles) = number;
        }
        else if (IsHeaderKey (key))
        {
            HeaderSetting header;
            // Only a usable header is kept, in file order. A repeated header key adds a second
            // entry.
            problem = ReadHeaderSetting (key, value, header);

            if (problem.empty())
                settings.headers.push_back (std::move (header));
        }

        if (! problem.empty())
            problems.push_back ({ i, std::move (problem) });
    }

    return problems;
}
} // namespace quillet
