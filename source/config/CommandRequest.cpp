/*
 * Reads and checks the optional request columns of a command-file row and the request file they
 * may name. CommandRequestColumns::Find locates the columns once per header.
 * ReadCommandRequestCells then reads each row through CellOf, so a missing column reads as the
 * default, and maps the Method text to an HttpMethod through kMethods, the table HttpMethodName
 * searches the other way. The remaining functions test a content type for JSON and for characters
 * a header cannot hold.
 */
#include "config/CommandRequest.h"

#include "config/ConfigFiles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace quillet
{
namespace
{
// Both the parse and HttpMethodName search this table, so a method added here is accepted and
// named alike.
constexpr std::pair<HttpMethod, const char*> kMethods[] = {
    { HttpMethod::post, "POST" },
    { HttpMethod::get, "GET" },
    { HttpMethod::put, "PUT" },
    { HttpMethod::patch, "PATCH" },
    { HttpMethod::del, "DELETE" },
};

const std::string& CellOf (const CsvRow& row, int column)
{
    // A column of -1 or a row too short for the column reads as this empty text, which
    // IsDefaultCell treats as the default.
    static const std::string none;
    return column >= 0 && (std::size_t) column < row.size() ? row[(std::size_t) column] : none;
}
} // namespace

const char* HttpMethodName (HttpMethod method) noexcept
{
    for (const auto& [value, name] : kMethods)
        if (value == method)
            return name;

    return "POST";
}

bool HttpMethodHasBody (HttpMethod method) noexcept
{
    return method != HttpMethod::get && method != HttpMethod::del;
}

bool IsDefaultCell (std::string_view cell) noexcept
{
    return cell.empty() || cell == "-";
}

CommandRequestColumns CommandRequestColumns::Find (const std::vector<std::string>& header)
{
    CommandRequestColumns columns;
    columns.request = CsvFindColumn (header, "Request");
    columns.method = CsvFindColumn (header, kMethodColumn);
    columns.url = CsvFindColumn (header, kUrlColumn);
    columns.contentType = CsvFindColumn (header, kContentTypeColumn);
    columns.requestFile = CsvFindColumn (header, kRequestFileColumn);
    return columns;
}

std::string ReadCommandRequestCells (const CsvRow& row, const CommandRequestColumns& columns, CommandRequestCells& cells)
{
    // Reset first, so nothing of the previous row survives, even when this row is refused part way
    // through.
    cells = {};
    const auto& method = CellOf (row, columns.method);

    if (! IsDefaultCell (method))
    {
        // Exact comparison: "post" or "Post" are refused.
        const auto found = std::find_if (std::begin (kMethods), std::end (kMethods), [&] (const auto& m) { return method == m.second; });

        if (found == std::end (kMethods))
            return "Method must be POST, GET, PUT, PATCH or DELETE, not: " + method;

        cells.method = found->first;
    }

    if (const auto& url = CellOf (row, columns.url); ! IsDefaultCell (url))
        cells.url = url;

    if (const auto& contentType = CellOf (row, columns.contentType); ! IsDefaultCell (contentType))
    {
        if (HasControlCharacter (contentType))
            return "ContentType must be one line of text without control characters";

        cells.contentType = contentType;
    }

    if (const auto& requestFile = CellOf (row, columns.requestFile); ! IsDefaultCell (requestFile))
        cells.requestFile = requestFile;

    const auto& request = CellOf (row, columns.request);

    // Uses the method just read, so without a Method column the default POST allows a body. DELETE
    // with Request "-" passes; with Request "{}" it is refused.
    if (! HttpMethodHasBody (cells.method))
    {
        if (! IsDefaultCell (request))
            return std::string ("a ") + HttpMethodName (cells.method) + " request carries no body, so Request must be empty or -, not: " + request;

        if (! cells.requestFile.empty())
            return std::string ("a ") + HttpMethodName (cells.method) + " request carries no body, so RequestFile must be empty or -";
    }

    if (! cells.requestFile.empty() && ! IsDefaultCell (request))
        return "the request comes from RequestFile " + cells.requestFile + ", so Request must be empty or -";

    return {};
}

std::string ReadRequestFile (const std::string& path, std::string& text)
{
    // Kind and size are checked before opening, against the request limit: a 2 MB file is refused
    // as larger than 1 MB, and a pipe is never opened.
    if (auto problem = ConfigFileProblem ("Request", path, kMaxRequestFileBytes); ! problem.empty())
        return problem;

    std::ifstream file (path, std::ios::in | std::ios::binary);

    if (! file.is_open())
        return "Request file cannot be read: " + path;

    // On each refusal above text is left as it was; only success assigns it.
    text.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    return {};
}

bool IsJsonContentType (std::string_view contentType) noexcept
{
    // Example: " Application/JSON ; charset=utf-8" is cut at ';', trimmed to the 16 characters
    // "Application/JSON" and matched in any case, so true; "application/problem+json" passes
    // through the "+json" suffix.
    auto type = contentType.substr (0, contentType.find (';'));

    while (! type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix (1);

    while (! type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix (1);

    const auto endsWith = [&type] (std::string_view suffix) {
        if (type.size() < suffix.size())
            return false;

        for (std::size_t i = 0; i < suffix.size(); ++i)
            if (std::tolower ((unsigned char) type[type.size() - suffix.size() + i]) != suffix[i])
                return false;

        return true;
    };

    // The length test makes "application/json" a whole match, so "xapplication/json" does not
    // count.
    return (type.size() == 16 && endsWith ("application/json")) || endsWith ("+json");
}

bool HasControlCharacter (std::string_view text) noexcept
{
    return std::any_of (text.begin(), text.end(), [] (char c) {
        const auto byte = (unsigned char) c;
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}
} // namespace quillet
