#include "config/JsonSyntax.h"

#include <cctype>
#include <stdexcept>

namespace quillet
{
namespace
{
constexpr int kMaxDepth = 256;

class Reader
{
public:
    explicit Reader (std::string_view text) : m_text (text) {}

    void Document()
    {
        SkipSpace();
        Value (0);
        SkipSpace();

        if (m_at < m_text.size())
            Fail ("text follows the end of the value");
    }

    [[noreturn]] void Fail (const std::string& why) const
    {
        throw std::invalid_argument ("at byte " + std::to_string (m_at + 1) + ": " + why);
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }

    void SkipSpace()
    {
        while (! AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_at;
    }

    void Expect (char c, const char* why)
    {
        if (Peek() != c || AtEnd())
            Fail (why);

        ++m_at;
    }

    void Value (int depth)
    {
        if (AtEnd())
            Fail ("a value is missing");

        switch (Peek())
        {
            case '{': Object (depth + 1); return;
            case '[': Array (depth + 1); return;
            case '"': String(); return;
            case 't': Word ("true"); return;
            case 'f': Word ("false"); return;
            case 'n': Word ("null"); return;
            default: break;
        }

        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9'))
            Number();
        else
            Fail (std::string ("'") + Peek() + "' does not start a value");
    }

    // An object or an array: the opening character, then items separated by ','
    // up to the closing character (none at all is fine, a trailing ',' is not).
    template <typename ReadItem>
    void Sequence (int depth, char close, const char* expected, ReadItem readItem)
    {
        if (depth > kMaxDepth)
            Fail ("nested deeper than 256");

        ++m_at;
        SkipSpace();

        if (Peek() == close && ! AtEnd())
        {
            ++m_at;
            return;
        }

        for (;;)
        {
            readItem();
            SkipSpace();

            if (Peek() != ',' || AtEnd())
                break;

            ++m_at;
            SkipSpace();
        }

        Expect (close, expected);
    }

    void Object (int depth)
    {
        Sequence (depth, '}', "a ',' or '}' is expected", [this, depth] {
            if (Peek() != '"' || AtEnd())
                Fail ("a member name in double quotes is expected");

            String();
            SkipSpace();
            Expect (':', "a ':' must follow a member name");
            SkipSpace();
            Value (depth);
        });
    }

    void Array (int depth)
    {
        Sequence (depth, ']', "a ',' or ']' is expected", [this, depth] { Value (depth); });
    }

    void String()
    {
        ++m_at;

        for (;;)
        {
            if (AtEnd())
                Fail ("a string is not closed");

            const auto c = (unsigned char) m_text[m_at];

            if (c == '"')
            {
                ++m_at;
                return;
            }

            if (c < 0x20)
                Fail ("a control character inside a string");

            if (c == '\\')
            {
                ++m_at;
                const auto e = Peek();

                if (e == 'u')
                {
                    for (int i = 1; i <= 4; ++i)
                        if (m_at + (std::size_t) i >= m_text.size() || ! std::isxdigit ((unsigned char) m_text[m_at + (std::size_t) i]))
                            Fail ("\\u must be followed by four hex digits");

                    m_at += 5;
                    continue;
                }

                if (AtEnd() || std::string_view ("\"\\/bfnrt").find (e) == std::string_view::npos)
                    Fail ("an unknown escape in a string");
            }

            ++m_at;
        }
    }

    void Word (std::string_view word)
    {
        if (m_text.substr (m_at, word.size()) != word)
            Fail ("an unknown word (only true, false and null)");

        m_at += word.size();
    }

    void Digits (const char* why)
    {
        if (! (Peek() >= '0' && Peek() <= '9') || AtEnd())
            Fail (why);

        while (! AtEnd() && Peek() >= '0' && Peek() <= '9')
            ++m_at;
    }

    void Number()
    {
        if (Peek() == '-')
            ++m_at;

        if (Peek() == '0' && ! AtEnd())
        {
            ++m_at;

            if (Peek() >= '0' && Peek() <= '9' && ! AtEnd())
                Fail ("a number must not start with 0");
        }
        else
        {
            Digits ("a digit is expected");
        }

        if (Peek() == '.' && ! AtEnd())
        {
            ++m_at;
            Digits ("a digit must follow the decimal point");
        }

        if ((Peek() == 'e' || Peek() == 'E') && ! AtEnd())
        {
            ++m_at;

            if (Peek() == '+' || Peek() == '-')
                ++m_at;

            Digits ("a digit must follow the exponent");
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};
} // namespace

std::string JsonSyntaxError (std::string_view text)
{
    try
    {
        Reader (text).Document();
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }

    return {};
}
} // namespace quillet
