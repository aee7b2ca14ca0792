// The byte escape of configuration lines, as the settings file and the
// journal write it, and the printable form of what is printed outside the
// screen.  The escape: every byte 0 to 32 or 128 to 255 becomes the byte 29
// (group separator) and its value in three decimal digits, so that an
// escaped text holds no blank, no line end and no byte a terminal or an
// editor would change.  Each reader decodes it by its own rules.
#include "base/base.h"

#include <cstdio>

namespace {

std::string plain_form(const char* text, size_t length)
{
    std::string shown(text, length);
    for (char& c : shown) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            c = '?';
    }
    return shown;
}

std::string (*printable_form)(const char* text, size_t length) = plain_form;

} // namespace

void set_printable_form(std::string (*form)(const char* text, size_t length))
{
    printable_form = form ? form : plain_form;
}

std::string printable_text(const char* text)
{
    std::string printed;
    const char* start = text;
    for (const char* p = text;; p++) {
        bool crlf = *p == '\r' && p[1] == '\n';
        if (*p != '\0' && *p != '\n' && !crlf)
            continue;
        printed += printable_form(start, static_cast<size_t>(p - start));
        if (*p == '\0')
            return printed;
        if (crlf) {
            printed += '\r';
            p++;
        }
        printed += '\n';
        start = p + 1;
    }
}

std::string escape_bytes(const char* bytes, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; i++) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte <= 32 || byte >= 128) {
            char code[8];
            snprintf(code, sizeof code, "%c%03d", BYTE_ESCAPE, byte);
            text += code;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}
