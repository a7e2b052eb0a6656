// Always-on cross-check of rtl::TryStrToInt / rtl::StrToInt against the plain
// reference reading of the conversion rules, without clang or libFuzzer:
//   1. the reference itself against values worked out by hand from the rules;
//   2. every file of the fuzz seed corpus;
//   3. every short text over a small alphabet;
//   4. a few hundred thousand texts from a fixed pseudo-random generator that
//      favours signs, prefixes, runs of zeros, numbers near 2^31, 2^32 and
//      2^64, and characters that look like digits or blanks but are not.
// Usage: tst_strtoint_reference <corpus directory> [generated count]

#include "StrToIntCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

int failures = 0;

void fail(const std::string& what) {
    // Enough to diagnose; a broken build would otherwise print millions of lines.
    if (++failures <= 25) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    }
}

// Puts one text through both run-time conversions and compares value, refusal and message with the
// reference; one call adds at most one failure.
void check(std::u16string_view text) {
    if (const auto mismatch = fuzzcheck::FindMismatch(text)) {
        fail(*mismatch);
    }
}

// 1. Worked out from the rules, not from either implementation.
void checkReferenceAgainstRules() {
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> value;
    };
    // An empty optional stands for a text the rules refuse. It equals another empty optional but
    // no number, not even 0.
    const std::optional<std::int32_t> refused;
    const std::vector<Case> cases = {
        {u"20", 20},
        {u" 20", 20},
        {u"   -1", -1},
        {u"20 ", refused},
        {u"+20", 20},
        {u"-5", -5},
        {u"-0", 0},
        {u"+0", 0},
        {u"0", 0},
        {u"00", 0},
        {u"014", 14},
        {u"2147483647", Max},
        {u"2147483648", refused},
        {u"+2147483648", refused},
        {u"-2147483648", Min},
        {u"-2147483649", refused},
        {u"0000000000000000002147483647", Max},
        {u"-000000000000000002147483648", Min},
        {u"4294967295", refused},
        {u"4294967296", refused},
        {u"-4294967296", refused},
        {u"18446744073709551616", refused},
        {u"$14", 20},
        {u"x14", 20},
        {u"X14", 20},
        {u"0x14", 20},
        {u"0X14", 20},
        {u"  0x1f", 31},
        {u"$aBcD", 0xABCD},
        {u"$0", 0},
        {u"$7FFFFFFF", Max},
        {u"$80000000", Min},
        {u"$fffffffe", -2},
        {u"$FFFFFFFF", -1},
        {u"$100000000", refused},
        {u"$00000000001", 1},
        {u"0x000000000FFFFFFFF", -1},
        {u"-$14", refused},
        {u"+$14", refused},
        {u"$-14", refused},
        {u"$+14", refused},
        {u"-0x14", refused},
        {u"0x-1", refused},
        {u"$$1", refused},
        {u"xx1", refused},
        {u"0xx1", refused},
        {u"00x1", refused},
        {u"x0x1", refused},
        {u"0$1", refused},
        {u"$G", refused},
        {u"0x1g", refused},
        {u"$ 1", refused},
        {u"0x 1", refused},
        {u"- 1", refused},
        {u"1 2", refused},
        {u"12a", refused},
        {u"1.0", refused},
        {u"1e3", refused},
        {u"0b1", refused},
        {u"", refused},
        {u"   ", refused},
        {u"+", refused},
        {u"-", refused},
        {u"$", refused},
        {u"x", refused},
        {u"X", refused},
        {u"0x", refused},
        {u"0X", refused},
        {u" 0x", refused},
        {u"\t5", refused},
        {u"\n5", refused},
        {u"\u00A05", refused},
        {u"\u30005", refused},
        {u"\uFF11", refused},
        {u"1\uFF11", refused},
        {u"\u0661", refused},
        {u"$\uFF21", refused},
        {u"\u0131", refused}, // low byte is the code of "1"
        {u"\u2212"
         u"1",
         refused},
        {std::u16string(u"1\0", 2), refused},
        {std::u16string(u"\0"
                        u"1",
                        2),
         refused},
    };
    // Each case is used twice: the reference must give the value in the table, then the run-time
    // layer must agree with the reference. Without the first step a mistake shared by both would
    // go unseen.
    for (const Case& c : cases) {
        const auto got = reference::TryStrToInt(c.text);
        if (got != c.value) {
            fail("reference TryStrToInt(" + fuzzcheck::Describe(c.text) + ") gave " +
                 fuzzcheck::Describe(got) + ", the rules say " + fuzzcheck::Describe(c.value));
        }
        check(c.text);
    }
}

// 2. The seed corpus, decoded exactly as the fuzz target decodes it.
void checkCorpus(const std::filesystem::path& directory) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        // Binary mode and stream buffer iterators keep every byte, line ends and blanks included.
        // The first byte matters most, as its lowest bit chooses how the rest is read. An empty
        // file gives the empty text.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        check(fuzzcheck::DecodeInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size()));
        ++files;
    }
    // A missing or emptied corpus must not pass silently.
    if (files < 20) {
        fail("only " + std::to_string(files) + " corpus files in " + directory.string());
    }
    std::printf("corpus: %zu files\n", files);
}

// 3. Every text of up to four characters over a small alphabet.
void checkShortTexts() {
    const std::u16string alphabet = {
        u' ', u'+', u'-', u'$', u'x',  u'X',      u'0',      u'1',
        u'9', u'a', u'F', u'g', u'\t', u'\uFF11', u'\u0130', char16_t{0xD800}};
    std::size_t count = 0;
    std::u16string text;
    // A lambda cannot call itself by name, so it gets itself as an argument. All levels share one
    // text: it is checked before it grows, which covers the shorter texts too, and each push is
    // undone by a pop.
    const auto extend = [&](auto&& self, std::size_t length) -> void {
        check(text);
        ++count;
        if (length == 4) {
            return;
        }
        for (const char16_t c : alphabet) {
            text.push_back(c);
            self(self, length + 1);
            text.pop_back();
        }
    };
    extend(extend, 0);
    std::printf("short texts: %zu\n", count);
}

// 4. Generated texts.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The state moves by an odd constant and so runs through all 2^64 values before it repeats;
    // the multiply steps then mix its bits. Unsigned arithmetic wraps by definition, so a seed
    // gives the same numbers on every platform.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool percent(unsigned p) { return below(100) < p; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// Characters that are not part of any number but resemble one, or whose low
// byte does (a conversion that narrows to 8 bits would take them).
const char16_t Junk[] = {u'\t',
                         u'\n',
                         u'\r',
                         u'\0',
                         u' ',
                         u'\u00A0',
                         u'\u3000',
                         u'\uFEFF',
                         u'\uFF10',
                         u'\uFF11',
                         u'\uFF19',
                         u'\uFF21',
                         u'\uFF41',
                         u'\u0660',
                         u'\u0661',
                         u'\u06F1',
                         u'\u0966',
                         u'\u0967',
                         u'\u00B2',
                         u'\u00B9',
                         u'\u2212',
                         u'\uFF0B',
                         u'\uFF0D',
                         u'\uFF04',
                         u'\uFF58',
                         u'\uFF38',
                         u'\u0130',
                         u'\u0131',
                         u'\u0139',
                         u'\u0141',
                         u'\u0146',
                         u'\u0161',
                         u'\u0166',
                         u'\u0120',
                         u'\u0124',
                         u'\u0178',
                         u'\u0158',
                         u'\u012B',
                         u'\u012D',
                         u'\u0230',
                         u'\u1031',
                         u'\uFFFD',
                         char16_t{0xD800},
                         char16_t{0xDC00},
                         u'g',
                         u'G',
                         u'z',
                         u'h',
                         u'.',
                         u',',
                         u'_',
                         u'#',
                         u'%',
                         u'/',
                         u':',
                         u'@',
                         u'`',
                         u'o',
                         u'b'};

// Characters that a number may be made of.
const char16_t Ascii[] = {u' ', u'+', u'-', u'$', u'x', u'X', u'0', u'1', u'2', u'3', u'4',
                          u'5', u'6', u'7', u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F',
                          u'a', u'b', u'c', u'd', u'e', u'f', u'0', u'0', u'0'};

std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string blanks(Rng& r) {
    // The second roll is made only when the first fails: 60% get no blanks, 34% (0.4 x 0.85) get
    // one to three, and 6% get 5 to 44.
    const auto n = r.percent(60) ? 0 : r.percent(85) ? 1 + r.below(3) : 5 + r.below(40);
    std::u16string s(n, u' ');
    if (r.percent(5)) {
        s.insert(r.below(s.size() + 1), 1, r.percent(50) ? u'\t' : r.pick(Junk));
    }
    return s;
}

std::u16string zeros(Rng& r) {
    // Leading zeros must not count towards a limit on length, so 16% of the calls give 5 to 64 of
    // them, often far more than the digits of any valid number.
    const auto n = r.percent(60) ? 0 : r.percent(60) ? 1 + r.below(3) : 5 + r.below(60);
    return std::u16string(n, u'0');
}

std::u16string sign(Rng& r) {
    static const char16_t* const Odd[] = {u"--", u"+-", u"-+", u"++", u"- ", u" -", u"+ "};
    // One roll is compared with rising limits, so the shares are the gaps between them: 50% no
    // sign, 25% minus, 15% plus and 10% one of the odd forms.
    const auto roll = r.below(100);
    return roll < 50 ? u"" : roll < 75 ? u"-" : roll < 90 ? u"+" : r.pick(Odd);
}

std::u16string prefix(Rng& r) {
    static const char16_t* const Good[] = {u"$", u"x", u"X", u"0x", u"0X"};
    // Not all of these lead to a refusal: "0" or nothing before hexadecimal digits leaves a plain
    // decimal text when no letter is among them, so "0" and "14" make "014", which is 14.
    static const char16_t* const Odd[] = {u"-$",  u"+$",  u"$-", u"$+",  u"0$",  u"00x",
                                          u"x0x", u"$$",  u"xx", u"0x$", u"-0x", u"+0X",
                                          u"0xX", u"0 x", u"$ ", u"x ",  u"0",   u""};
    return r.percent(90) ? r.pick(Good) : r.pick(Odd);
}

// Magnitudes where range checks go wrong: near 2^31, 2^32, 2^36, 2^63 and
// 2^64, powers of ten, small numbers, anything.
std::uint64_t magnitude(Rng& r) {
    // Reaches 16 to either side, both ends included, so around 2^31 it gives 2147483632 to
    // 2147483664 and crosses both 2147483647 and 2147483648, the largest magnitudes without and
    // with a minus sign.
    const auto near = [&](std::uint64_t centre) { return centre - 16 + r.below(33); };
    switch (r.below(9)) {
    case 0:
        return r.below(20);
    case 1:
        return near(std::uint64_t{1} << 31);
    case 2:
        return near(std::uint64_t{1} << 32);
    case 3:
        // One to four times 2^32: a conversion that kept only the low 32 bits would take
        // 8589934597, which is 2 x 2^32 + 5, for 5.
        return near((std::uint64_t{1} + r.below(4)) << 32);
    case 4:
        return near(std::uint64_t{1} << 36);
    case 5: {
        std::uint64_t p = 1;
        // At most 19 rounds: 10^19 still fits in 64 bits and 10^20 does not.
        for (auto k = r.below(20); k > 0; --k) {
            p *= 10;
        }
        return p + 16 - r.below(33); // wraps harmlessly near 1
    }
    case 6:
        return near(std::uint64_t{1} << 63);
    case 7:
        return std::numeric_limits<std::uint64_t>::max() - r.below(16);
    default:
        // Shifting by 0 to 63 bits spreads the results over all lengths, where next() alone would
        // rarely give a short number. A shift by 64 would be undefined.
        return r.next() >> r.below(64);
    }
}

std::u16string hexDigits(Rng& r, std::uint64_t value) {
    std::string s;
    // The lowest digit comes first, so each is put at the front: 31 gives F, then 1, read as 1F.
    // Testing at the end lets 0 still produce one digit. Each digit picks its own letter case, so
    // mixed texts such as aBcD occur.
    do {
        const auto d = static_cast<unsigned>(value & 0xF);
        s.insert(s.begin(), (r.percent(50) ? "0123456789ABCDEF" : "0123456789abcdef")[d]);
        value >>= 4;
    } while (value != 0);
    return widen(s);
}

// Makes one small change in place, or none: the position may be one past the end, which is good
// for inserting but leaves nothing to overwrite or erase. The text may also shrink to nothing.
void mutate(Rng& r, std::u16string& s) {
    const auto at = r.below(s.size() + 1);
    switch (r.below(6)) {
    case 0:
        s.insert(at, 1, r.pick(Junk));
        break;
    case 1:
        s.insert(at, 1, r.pick(Ascii));
        break;
    case 2:
        if (at < s.size()) {
            s[at] = r.pick(Junk);
        }
        break;
    case 3:
        if (at < s.size()) {
            s.erase(at, 1);
        }
        break;
    case 4:
        s += r.percent(50) ? u' ' : r.pick(Junk);
        break;
    default:
        s.resize(at);
        break;
    }
}

// Builds a text in the order the rules read it: blanks, sign or prefix, zeros, digits. Two cases
// in five are decimals of a chosen magnitude; the last case strings loose characters together
// instead.
std::u16string generate(Rng& r) {
    std::u16string s = blanks(r);
    switch (r.below(5)) {
    case 0:
    case 1:
        s += sign(r) + zeros(r) + widen(std::to_string(magnitude(r)));
        break;
    case 2:
        s += prefix(r) + zeros(r) + hexDigits(r, magnitude(r));
        break;
    case 3: {
        // Long decimal digit strings, beyond what 64 bits hold.
        s += sign(r) + zeros(r);
        for (auto n = 1 + r.below(30); n > 0; --n) {
            s += static_cast<char16_t>(u'0' + r.below(10));
        }
        break;
    }
    default:
        for (auto n = r.below(12); n > 0; --n) {
            s += r.percent(85) ? r.pick(Ascii) : r.pick(Junk);
        }
        break;
    }
    // A quarter of the texts get one or two changes, which turns valid numbers into near misses;
    // the rest stay as built.
    for (int n = r.percent(25) ? 1 + static_cast<int>(r.below(2)) : 0; n > 0; --n) {
        mutate(r, s);
    }
    return s;
}

void checkGenerated(std::size_t count) {
    // A fixed seed makes the same program try the same texts on every run, so a failure can be
    // repeated, and a larger count only adds texts after those of a smaller one.
    Rng r(20240601);
    std::size_t accepted = 0;
    bool sawMin = false, sawMax = false, sawMinusOne = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string text = generate(r);
        check(text);
        if (const auto value = reference::TryStrToInt(text)) {
            ++accepted;
            sawMin = sawMin || *value == Min;
            sawMax = sawMax || *value == Max;
            sawMinusOne = sawMinusOne || *value == -1;
        }
    }
    std::printf("generated: %zu texts, %zu accepted\n", count, accepted);
    // The generator must keep reaching both outcomes and the edges of the range.
    if (accepted < count / 10 || count - accepted < count / 10) {
        fail("generated texts lopsided: " + std::to_string(accepted) + " of " +
             std::to_string(count) + " accepted");
    }
    // A short run may miss the three edge values by chance, so they are required only from 10000
    // texts on.
    if (count >= 10000 && !(sawMin && sawMax && sawMinusOne)) {
        fail("generated texts never reached -2147483648, 2147483647 and -1");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus directory> [generated count]\n", argv[0]);
        return 2;
    }
    const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 400000;

    // The reference is checked first because the other parts take it as the measure. A recorded
    // failure does not stop the run: the remaining parts still go ahead, and the count decides the
    // exit status at the end.
    checkReferenceAgainstRules();
    checkCorpus(argv[1]);
    checkShortTexts();
    checkGenerated(count);

    if (failures > 0) {
        std::fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    std::printf("all agree\n");
    return 0;
}
