// The byte escape of configuration lines, as the settings file and the
// journal write it: every byte 0 to 32 or 128 to 255 becomes the byte 29
// (group separator) and its value in three decimal digits, so that an
// escaped text holds no blank, no line end and no byte a terminal or an
// editor would change.  Each reader decodes it by its own rules.
#include "base/base.h"

#include <cstdio>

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
