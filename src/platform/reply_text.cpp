/*
 * Builds the fixed sentences shown for a reply that could not be understood and for a line that
 * was too long. The quote is taken from the reply's first line and never splits a Shift_JIS
 * character.
 */
#include "platform/reply_text.h"

#include "platform/sjis.h"

namespace platform {

std::string UnreadableReplyText(std::string_view reply) {
    const std::size_t end = reply.find_first_of("\r\n");
    std::string_view line = reply.substr(0, end);
    std::string quoted;
    std::size_t i = 0;
    while (i < line.size() && i < kQuotedReplyLength) {
        const std::size_t n = sjis::CharLength(line, i);
        // A two-byte character that starts at byte 79 would end past the 80-byte limit, so the
        // quote stops after 79 bytes.
        if (i + n > kQuotedReplyLength) break;
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (n == 1 && (c < 0x20 || c == 0x7F))
            quoted += '?';
        else
            quoted.append(line.substr(i, n));
        i += n;
    }
    if (i < line.size()) quoted += "...";
    return "The server's reply could not be understood: \"" + quoted + "\"";
}

std::string LongLineNote(std::size_t cap) {
    return "(a line longer than " + std::to_string(cap) + " bytes)";
}

}  // namespace platform
