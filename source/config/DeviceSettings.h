#pragma once

#include "config/Csv.h"
#include "config/RequestHeaders.h"
#include "config/ServiceUrl.h"

#include <cstddef>
#include <string>
#include <vector>

/** DC.csv's optional keys, read the one way the loader and the configuration
    checker both use: CaFile, TlsVerifyHost, LogMaxMegabytes, LogKeepFiles and the
    Header: keys. A key that is there is read strictly; only a key that is not there
    means its default. */
namespace quillet
{
inline constexpr int kDefaultLogMaxMegabytes = 100;
inline constexpr int kDefaultLogKeepFiles = 30;
inline constexpr int kMaxLogSetting = 100000;

struct DeviceSettings
{
    TlsSettings tls; ///< CaFile resolved against the folder of DC.csv
    bool hasTlsVerifyHost = false;
    std::vector<HeaderSetting> headers; ///< in file order; values are secrets
    int logMaxMegabytes = kDefaultLogMaxMegabytes;
    int logKeepFiles = kDefaultLogKeepFiles;
};

/** One key that cannot be used: the index of its row, and what the user is told. */
struct DeviceSettingProblem
{
    std::size_t row = 0;
    std::string text;
};

/** Reads the optional keys from DC.csv's rows (rows without two cells are
    skipped: the reader reports them) into settings, and returns every key that
    cannot be used, in row order:
    - CaFile: empty, or a file that cannot be read (as ConfigFileProblem says),
      is above kMaxCaFileBytes, or holds no PEM certificate (CaFileContentProblem);
    - TlsVerifyHost: anything but exactly yes or no;
    - LogMaxMegabytes, LogKeepFiles: anything but a whole number from 1 to
      kMaxLogSetting, written plainly;
    - Header: keys, as ReadHeaderSetting says (never with their values).
    Reads the CA file; allocates. */
std::vector<DeviceSettingProblem> ReadDeviceSettings (const CsvRows& rows, const std::string& deviceConfigFolder, DeviceSettings& settings);

/** Why the text is not one or more PEM certificates ("-----BEGIN CERTIFICATE-----",
    base64 of a DER certificate, "-----END CERTIFICATE-----"), or empty when it
    is. Checks the PEM framing, the base64 and the outer DER structure; not the
    certificates' contents. Pure. */
std::string CaFileContentProblem (const std::string& text);
} // namespace quillet
