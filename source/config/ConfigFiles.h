#pragma once

#include <string>

/** Rules of the three configuration files that do not depend on who loads them. */
namespace quillet
{
/** The text before the last folder separator of the path; empty without one. */
std::string FolderPart (const std::string& path);

/** A path named in DC.csv, resolved against the folder of DC.csv: a path whose
    folder part is empty (no separator, or its only separator is its first
    character) is put behind the folder and one separator; any other path is
    returned unchanged, relative ones included. */
std::string ResolveConfigPath (const std::string& deviceConfigFolder, const std::string& path);

/** The Boundary row's Request cell with its two escapes turned into control
    characters: backslash-r into CR, then backslash-n into LF. */
std::string DecodeBoundaryEscapes (std::string cell);
} // namespace quillet
