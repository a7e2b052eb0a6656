/*
 * Lets the generator draw straight into a CharList's buffer, and gathers the line writer's pieces
 * into one string.
 */
#include "support/ListBatch.h"

#include "generator/LetterDraw.h"
#include "generator/PasswordBatch.h"

namespace support {

void DrawLetters(CharList& items, std::int32_t requested, std::int32_t& nCC,
                 generator::TByteSet BS) {
    if (nCC >= requested) {
        return;
    }
    // Taken before the draw moves nCC. Unsigned subtraction stays right even where the signed
    // difference would overflow.
    const std::size_t wanted =
        static_cast<std::uint32_t>(requested) - static_cast<std::uint32_t>(nCC);
    generator::DrawLetters(items.Reserve(wanted), requested, nCC, BS);
    items.Commit(wanted);
}

std::string BuildPasswordLines(const CharList& items, std::int32_t nPSWD, std::int32_t nChr) {
    generator::PasswordLineWriter writer(items.Text(), nPSWD, nChr);
    // Two spare bytes: Write asks for room for a separator and a longer number.
    std::string text(writer.TotalSize() + 2, '\0');
    std::size_t done = 0;
    // Write returning 0 ends the text.
    while (const std::size_t n = writer.Write(text.data() + done, text.size() - done)) {
        done += n;
    }
    text.resize(done);
    return text;
}

} // namespace support
