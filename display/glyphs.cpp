// What a screen cell holds: a glyph.  In the byte display a glyph is the
// byte the cell shows; while text is UTF-8 it is the character's code, the
// right half of a wide character, or a cluster (a character with the
// combining marks that follow it), kept as the text it is sent as in a
// table of its own.  Every text written to the shadow screen is cut into
// cells here, the same way for the screen, the console and the tests.
// A cluster holds at most MAX_GLYPH_BYTES - 1 bytes (marks beyond are not
// shown), and the table at most MAX_CLUSTERS of them (a cluster beyond
// shows as its first character): nothing a text holds can overrun them.
#include "display/display.h"
#include "buffer/buffer.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct cluster_table {
    std::vector<std::string> texts;                  // text of cluster i
    std::unordered_map<std::string, uint32_t> known; // text -> glyph
};

cluster_table& clusters(void)
{
    static cluster_table table;
    return table;
}

uint32_t cluster_glyph(const std::string& text, uint32_t base)
{
    cluster_table& table = clusters();
    auto found = table.known.find(text);
    if (found != table.known.end())
        return found->second;
    if (table.texts.size() >= static_cast<size_t>(MAX_CLUSTERS))
        return base;
    uint32_t glyph = GLYPH_FIRST_CLUSTER + static_cast<uint32_t>(table.texts.size());
    table.texts.push_back(text);
    table.known.emplace(text, glyph);
    return glyph;
}

// The UTF-8 sequence at text (NUL-terminated: the NUL ends a sequence, so
// nothing past it is read).
int sequence_at(const unsigned char* text, unsigned* code)
{
    return utf8_sequence(text, 4, code);
}

} // namespace

glyph_unit next_glyph(const unsigned char* text)
{
    unsigned char byte = text[0];
    if (!model.utf8_text || byte < 0x80) {
        uint32_t shown = is_coded_byte(byte) ? '?' : byte;
        // In UTF-8 text an ASCII character may carry marks too.
        if (!model.utf8_text || text[1] < 0x80)
            return {shown, 1, 1};
    }
    unsigned code = 0;
    int bytes = sequence_at(text, &code);
    if (bytes == 0)
        return {'?', 1, 1};
    int width = character_width(code);
    if (width < 0)
        return {'?', 1, bytes};
    std::string text_of(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
    if (width == 0) {
        text_of.insert(0, " "); // a mark with nothing to join sits on a blank
        width = 1;
        code = ' ';
    }
    bool marks = text_of.size() > static_cast<size_t>(bytes);
    for (;;) {
        unsigned next = 0;
        int more = text[bytes] >= 0x80 ? sequence_at(text + bytes, &next) : 0;
        if (more == 0 || character_width(next) != 0)
            break;
        if (text_of.size() + static_cast<size_t>(more) < static_cast<size_t>(MAX_GLYPH_BYTES))
            text_of.append(reinterpret_cast<const char*>(text + bytes), static_cast<size_t>(more));
        bytes += more;
        marks = true;
    }
    uint32_t glyph = marks ? cluster_glyph(text_of, code) : code;
    return {glyph, width, bytes};
}

std::string shown_form(const char* text, size_t length)
{
    std::string own(text, length); // NUL-terminated, as next_glyph reads
    std::string shown;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(own.c_str());
    const unsigned char* end = p + length;
    while (p < end) {
        if (*p == '\0') {
            shown += '?';
            p++;
            continue;
        }
        glyph_unit unit = next_glyph(p);
        if (unit.glyph == '?' && *p != '?')
            shown += '?';
        else
            shown.append(reinterpret_cast<const char*>(p), static_cast<size_t>(unit.bytes));
        p += unit.bytes;
    }
    return shown;
}

int glyph_text(uint32_t glyph, char* out)
{
    if (glyph == GLYPH_RIGHT_HALF)
        return 0;
    if (glyph >= GLYPH_FIRST_CLUSTER) {
        size_t index = glyph - GLYPH_FIRST_CLUSTER;
        const cluster_table& table = clusters();
        if (index >= table.texts.size()) {
            out[0] = '?';
            return 1;
        }
        const std::string& text = table.texts[index];
        memcpy(out, text.data(), text.size());
        return static_cast<int>(text.size());
    }
    if (!model.utf8_text && glyph < 0x100) {
        out[0] = static_cast<char>(glyph);
        return 1;
    }
    return utf8_encode(glyph, out);
}

int glyph_width(uint32_t glyph)
{
    if (glyph == GLYPH_RIGHT_HALF)
        return 0;
    if (glyph < 0x80 || !model.utf8_text)
        return 1;
    if (glyph >= GLYPH_FIRST_CLUSTER) {
        size_t index = glyph - GLYPH_FIRST_CLUSTER;
        const cluster_table& table = clusters();
        unsigned code = 0;
        if (index < table.texts.size() &&
            sequence_at(reinterpret_cast<const unsigned char*>(table.texts[index].c_str()), &code))
            return character_width(code) == 2 ? 2 : 1;
        return 1;
    }
    return character_width(glyph) == 2 ? 2 : 1;
}

unsigned char glyph_byte(uint32_t glyph)
{
    if (glyph < 0x80 || (!model.utf8_text && glyph < 0x100))
        return static_cast<unsigned char>(glyph);
    return '?';
}

int glyphs_of(const char* text, uint32_t* out, int columns)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int filled = 0;
    while (*p && filled < columns) {
        glyph_unit unit = next_glyph(p);
        p += unit.bytes;
        if (unit.width == 2 && filled + 1 >= columns)
            unit = {' ', 1, 0}; // no room for both halves
        out[filled++] = unit.glyph;
        if (unit.width == 2)
            out[filled++] = GLYPH_RIGHT_HALF;
    }
    return filled;
}

void reset_glyphs(void)
{
    cluster_table& table = clusters();
    table.texts.clear();
    table.known.clear();
}
