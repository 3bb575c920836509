#pragma once

#include "config/Csv.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** The command file's optional request columns: which method a command's request
    uses, where it goes, which content type its body has and whether its template
    comes from a file of its own. Files written before these columns existed do
    not have them, and a missing column, an empty cell and "-" all mean the
    default, so such files keep their meaning: a multipart POST to the Service URL.

    The loader, the engine and the configuration checker read the cells with these
    functions. Pure functions but for ReadRequestFile; any thread. */
namespace quillet
{
enum class HttpMethod
{
    post,
    get,
    put,
    patch,
    del
};

/** "POST", "GET", "PUT", "PATCH" or "DELETE". */
const char* HttpMethodName (HttpMethod method) noexcept;

/** False for GET and DELETE, which carry no body. */
bool HttpMethodHasBody (HttpMethod method) noexcept;

inline constexpr const char* kMethodColumn = "Method";
inline constexpr const char* kUrlColumn = "Url";
inline constexpr const char* kContentTypeColumn = "ContentType";
inline constexpr const char* kRequestFileColumn = "RequestFile";

/** True for a cell of an optional column that asks for the default: empty or "-". */
bool IsDefaultCell (std::string_view cell) noexcept;

/** Where the Request column and the optional columns are in a command file's
    header; -1 for a column the file does not have. */
struct CommandRequestColumns
{
    int request = -1, method = -1, url = -1, contentType = -1, requestFile = -1;

    static CommandRequestColumns Find (const std::vector<std::string>& header);
};

/** A command row's optional cells, read. */
struct CommandRequestCells
{
    HttpMethod method = HttpMethod::post;
    std::string url;         ///< the Url template; empty: the Service URL
    std::string contentType; ///< empty: the multipart envelope of the Boundary row
    std::string requestFile; ///< as written in the file; empty: the Request cell is the template
};

/** Reads the optional cells of a command row (not the Boundary row, whose other
    cells are not used). Empty text when they can be used, otherwise what is wrong,
    as the user is told it: a Method other than POST, GET, PUT, PATCH or DELETE
    (exact, in capitals); a body on GET or DELETE (a Request cell or a RequestFile);
    a RequestFile beside a Request cell that is not empty or "-"; a ContentType
    with a control character. Allocates. */
std::string ReadCommandRequestCells (const CsvRow& row, const CommandRequestColumns& columns, CommandRequestCells& cells);

/** A request file above this size is refused: the request it makes could not be
    sent (kMaxRequestBytes). */
inline constexpr std::uint64_t kMaxRequestFileBytes = 1024 * 1024;

/** Reads a request file whole, its bytes as they are: empty text, with the bytes
    in text, or what keeps it from being read, as ConfigFileProblem says it for a
    "Request" file, or "Request file is larger than 1 MB: <path>". Reads a file;
    never blocks on a pipe or a device. */
std::string ReadRequestFile (const std::string& path, std::string& text);

/** True for a content type whose body is JSON: "application/json" or any type
    ending in "+json", in any case, parameters (after ';') and spaces aside. */
bool IsJsonContentType (std::string_view contentType) noexcept;

/** True when the text holds a control character (below 0x20 but the tab, or
    0x7f): such a text cannot stand in an HTTP header. */
bool HasControlCharacter (std::string_view text) noexcept;
} // namespace quillet
