// The generator sequence, the reseed and the letter draw.
#include <QTest>

#include <memory>
#include <random>
#include <vector>

#include "FakeRuntime.h"
#include "rtl/Random.h"
#include "support/DrawOnPath.h"
#include "support/ListBatch.h"

// Lets a DrawPath travel in a QVariant, which the "path" columns and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(generator::DrawPath)

namespace {

using generator::DrawPath;
using support::AllPaths;

// The letter draw written out from the generator's definition, one call at a
// time, independent of the code under test.
struct SerialDraw {
    // Kept unchanged so that lanesLongRuns can tell whether a reference it still holds belongs to
    // the current row.
    std::uint32_t start;
    std::string codes;
    std::uint32_t seed; // after the last letter
    // Seed after each letter: entry n is the state once n letters are drawn
    // (entry 0 the starting state); only kept when asked for.
    std::vector<std::uint32_t> seedAfter;

    // BS is a bit set in which bit n accepts code 64 + n. The codes reach only 0 to 90, so for a
    // count above zero at least one of the bits 0 to 26 must be set, or the loop would never end.
    SerialDraw(std::uint32_t start, std::size_t count, std::uint32_t BS, bool keepSeeds)
        : start(start), seed(start) {
        codes.reserve(count);
        if (keepSeeds) {
            seedAfter.reserve(count + 1);
            seedAfter.push_back(seed);
        }
        while (codes.size() < count) {
            // Unsigned arithmetic wraps modulo 2^32, which is part of the generator's definition.
            seed = seed * 134775813u + 1u;
            // The high word of the 64-bit product scales the seed to 0 to 90. Seed 3698175007 is
            // about 0.861 of 2^32, and 91 times that is 78.4, so the code is 78, the letter N. A
            // 32-bit product would lose the high word.
            const auto B = static_cast<std::uint32_t>((std::uint64_t{91} * seed) >> 32);
            // The first test keeps codes below 64 out and also keeps the shift count from wrapping
            // below zero; at most it is 26, for code 90. Code 78 looks at bit 14.
            if (B >= 64 && ((BS >> (B - 64)) & 1u) != 0) {
                codes += static_cast<char>(B);
                if (keepSeeds) {
                    // Only an accepted code adds an entry, so steps spent on rejected codes are
                    // counted with the letter that follows them.
                    seedAfter.push_back(seed);
                }
            }
        }
    }
};

// No code the draw can write is 0xFF, so any write outside the requested
// range shows in the guard bytes around it.
constexpr char Untouched = static_cast<char>(0xFF);
constexpr std::size_t Guard = 64;

// Surrounds the requested range with filler on both sides. For 20 letters there are 148 bytes: the
// draw writes at 64 to 83, and the second guard starts at 84. A count of zero is valid and leaves
// just the two guards.
struct GuardedBuffer {
    std::vector<char> bytes;
    std::size_t count;
    explicit GuardedBuffer(std::size_t n) : bytes(n + 2 * Guard, Untouched), count(n) {}
    char* out() { return bytes.data() + Guard; }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < Guard; ++i) {
            // Checks one byte of the front guard and one of the back guard per round. A write more
            // than 64 bytes away from the range is not seen here.
            if (bytes[i] != Untouched || bytes[Guard + count + i] != Untouched) {
                return false;
            }
        }
        return true;
    }
};

// Index of the first difference, or -1.
long long firstDifference(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<long long>(i);
        }
    }
    return -1;
}

// Counts generator steps from one state to another (up to limit).
int stepsBetween(std::uint32_t from, std::uint32_t to, int limit) {
    // The limit is inclusive, and -1 means the state was not reached within it. Callers pass the
    // expected number of steps as the limit, so getting that number back also shows that the state
    // did not turn up earlier.
    for (int n = 0; n <= limit; ++n) {
        if (from == to) {
            return n;
        }
        from = rtl::NextSeed(from);
    }
    return -1;
}

// The draw done one call at a time through Random, as a reference.
std::string referenceDraw(int letters) {
    std::string out;
    while (static_cast<int>(out.size()) < letters) {
        const int b = rtl::Random(91);
        if ((b >= 'A' && b <= 'Z') && b != 'I' && b != 'O') {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// Makes a copy, so the letters remain usable after the list is cleared, as
// drawContinuesWithoutReseed needs.
std::string drawn(const support::CharList& items) {
    return std::string(items.Span(0, items.Count()));
}

} // namespace

class TestRandom : public QObject {
    Q_OBJECT
private slots:
    // The seed is global and outlives a test. Qt Test calls init before every test function and
    // every data row, so each one starts from 0 unless it sets a seed itself.
    void init() { rtl::RandSeed = 0; }

    void firstCallsFromStart_data();
    void firstCallsFromStart();
    void scaling_data();
    void scaling();
    void acceptedSet_data();
    void acceptedSet();
    void drawFromStart_data();
    void drawFromStart();
    void drawContinuesWithoutReseed();
    void drawNothingForNonPositive_data();
    void drawNothingForNonPositive();
    void drawAppendsAfterPresentItems();
    void afterReseedTo23456789();
    void randomizeTakesLowWordOfCounter();
    void randomizeFallsBackToTickCount();
    void randomizeZeroLowWordRestartsSequence();

    void lanesKnownAnswers_data();
    void lanesKnownAnswers();
    void lanesEveryShortLength_data();
    void lanesEveryShortLength();
    void lanesLongRuns_data();
    void lanesLongRuns();
};

void TestRandom::firstCallsFromStart_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("result");
    // Row n holds the seed after n calls from 0 and the value of that nth call. The first step
    // gives 0 * 134775813 + 1 = 1, which scales to 0; the second gives 134775814, which scales to
    // 2.
    const struct {
        quint32 seed;
        int result;
    } rows[] = {{1, 0},           {134775814, 2},    {3698175007u, 78}, {870078620, 18},
                {1172187917, 24}, {2884733762u, 61}, {1368768587, 29},  {694906232, 14},
                {1598751577, 33}, {1828254910, 38}};
    int call = 1;
    for (const auto& r : rows) {
        QTest::addRow("call %d", call) << call << r.seed << r.result;
        ++call;
    }
}

void TestRandom::firstCallsFromStart() {
    QFETCH(int, call);
    QFETCH(quint32, seed);
    QFETCH(int, result);
    int value = -1;
    // Each row replays the sequence from the start, so its result does not depend on the rows
    // before it.
    for (int i = 0; i < call; ++i) {
        value = rtl::Random(91);
    }
    QCOMPARE(rtl::RandSeed, seed);
    QCOMPARE(value, result);
}

void TestRandom::scaling_data() {
    QTest::addColumn<quint32>("state");
    QTest::addColumn<int>("result");
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("1") << 1u << 0;
    // 4 * 2^32 / 91 is 188789771.25, so state 188789771 (0x0B40B40B) still gives 3 and the next
    // one gives 4. This pair shows that the scaling rounds down.
    QTest::newRow("last state giving 3") << 0x0B40B40Bu << 3;
    QTest::newRow("first state giving 4") << 0x0B40B40Cu << 4;
    QTest::newRow("half") << 0x80000000u << 45;
    // Even the highest state stays below 91, so the result never equals the range itself.
    QTest::newRow("top") << 0xFFFFFFFFu << 90;
}

void TestRandom::scaling() {
    QFETCH(quint32, state);
    QFETCH(int, result);
    QCOMPARE(rtl::ScaleSeed(91, state), static_cast<std::uint32_t>(result));
    // Through Random: choose the previous state so that the step lands on state.
    // The multiplier is odd, so it has an inverse modulo 2^32.
    std::uint32_t inverse = 1;
    // Newton's iteration doubles the number of correct low bits each round. Any odd multiplier
    // makes 1 correct in the lowest bit, so five rounds go through 2, 4, 8 and 16 to 32 bits.
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - rtl::RandMultiplier * inverse;
    }
    // Solves seed * multiplier + 1 = state for the seed. For state 0 the subtraction wraps to
    // 0xFFFFFFFF, which is right modulo 2^32.
    rtl::RandSeed = (state - 1u) * inverse;
    QCOMPARE(rtl::Random(91), result);
    QCOMPARE(rtl::RandSeed, state);
}

void TestRandom::acceptedSet_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");
    // Goes past 90, the highest code Random(91) can give, up to 95, the last code that a 32-bit
    // set starting at 64 has a bit for. Codes below 64 must be refused as well.
    for (int code = 0; code <= 95; ++code) {
        const bool letter = code >= 'A' && code <= 'Z' && code != 'I' && code != 'O';
        QTest::addRow("code %d", code) << code << letter;
    }
}

void TestRandom::acceptedSet() {
    QFETCH(int, code);
    QFETCH(bool, accepted);
    QCOMPARE(generator::InSet(static_cast<std::uint8_t>(code), generator::LetterSet), accepted);
}

void TestRandom::drawFromStart_data() {
    QTest::addColumn<int>("letters");
    QTest::addColumn<int>("calls");
    QTest::addColumn<quint32>("seedAfter");
    // The calls column counts generator steps including rejected codes. The first three calls give
    // 0, 2 and 78, and only the last is a letter, so one letter takes three calls.
    QTest::newRow("one letter") << 1 << 3 << 3698175007u;
    QTest::newRow("20 letters") << 20 << 73 << 3324498457u;
    QTest::newRow("10000 letters") << 10000 << 38313 << 4178949945u;
}

void TestRandom::drawFromStart() {
    QFETCH(int, letters);
    QFETCH(int, calls);
    QFETCH(quint32, seedAfter);
    support::CharList items;
    std::int32_t nCC = 0;
    support::DrawLetters(items, letters, nCC, generator::LetterSet);
    QCOMPARE(nCC, letters);
    QCOMPARE(items.Count(), letters);
    QCOMPARE(rtl::RandSeed, seedAfter);
    // The draw must stop on the step that gave the last letter; one step too many or too few would
    // leave a different seed.
    QCOMPARE(stepsBetween(0, seedAfter, calls), calls);

    // The draw has advanced the shared seed, so it goes back to 0 before the reference replays the
    // same sequence.
    rtl::RandSeed = 0;
    QCOMPARE(drawn(items), referenceDraw(letters));
    QCOMPARE(items.Get(0), 'N'); // code 78 from the third call
}

void TestRandom::drawContinuesWithoutReseed() {
    support::CharList items;
    std::int32_t nCC = 0;
    support::DrawLetters(items, 10000, nCC, generator::LetterSet);
    QCOMPARE(rtl::RandSeed, 4178949945u);
    const std::string first = drawn(items);

    // The list and the counter start afresh, but the seed is left where the first draw ended, so
    // the second draw must carry on from there.
    items.Clear();
    nCC = 0;
    support::DrawLetters(items, 10000, nCC, generator::LetterSet);
    QCOMPARE(rtl::RandSeed, 3279159411u);
    QCOMPARE(stepsBetween(4178949945u, 3279159411u, 37910), 37910);

    rtl::RandSeed = 0;
    // One unbroken run of 20000 letters serves both draws: its first half must equal the first
    // draw and its second half the second.
    const std::string both = referenceDraw(20000);
    QCOMPARE(drawn(items), both.substr(10000));
    QCOMPARE(first, both.substr(0, 10000));
}

void TestRandom::drawNothingForNonPositive_data() {
    QTest::addColumn<int>("requested");
    QTest::newRow("zero") << 0;
    QTest::newRow("minus one") << -1;
    // The lowest value has no positive counterpart in 32 bits, and converted to an unsigned size
    // it would turn into a huge count.
    QTest::newRow("lowest") << std::numeric_limits<std::int32_t>::min();
}

void TestRandom::drawNothingForNonPositive() {
    QFETCH(int, requested);
    // A seed other than 0 and a list that already holds an item make any stray step, reset or
    // clearing visible.
    rtl::RandSeed = 12345;
    support::CharList items;
    items.Add('Q');
    std::int32_t nCC = 0;
    support::DrawLetters(items, requested, nCC, generator::LetterSet);
    QCOMPARE(rtl::RandSeed, 12345u);
    QCOMPARE(items.Count(), 1);
    QCOMPARE(nCC, 0);
}

void TestRandom::drawAppendsAfterPresentItems() {
    support::CharList items;
    items.Add('Z');
    items.Add('A');
    std::int32_t nCC = 0;
    support::DrawLetters(items, 20, nCC, generator::LetterSet);
    QCOMPARE(items.Count(), 22);
    QCOMPARE(items.Get(0), 'Z');
    QCOMPARE(items.Get(1), 'A');
    rtl::RandSeed = 0;
    // Skips the two items that were there before. The reference restarts from 0 because init gave
    // the draw that seed.
    QCOMPARE(std::string(items.Span(2, 20)), referenceDraw(20));
}

void TestRandom::afterReseedTo23456789() {
    rtl::RandSeed = 0x23456789;
    QCOMPARE(rtl::Random(91), 90);
    QCOMPARE(rtl::RandSeed, 4261783982u);
    QCOMPARE(rtl::Random(91), 56);
    QCOMPARE(rtl::RandSeed, 2668234855u);
    QCOMPARE(rtl::Random(91), 69);
    QCOMPARE(rtl::RandSeed, 3267315204u);

    // The draw sees the same: Z (90) accepted, 56 rejected, E (69) accepted.
    rtl::RandSeed = 0x23456789;
    support::CharList items;
    std::int32_t nCC = 0;
    support::DrawLetters(items, 2, nCC, generator::LetterSet);
    QCOMPARE(drawn(items), std::string("ZE"));
    // The same seed as after the third single call above, so the draw took no step beyond its
    // second letter.
    QCOMPARE(rtl::RandSeed, 3267315204u);
}

void TestRandom::randomizeTakesLowWordOfCounter() {
    // The fake clocks must exist before Randomize runs, as nothing hands them over in the call;
    // the read counts show that they were the ones asked.
    FakeRuntime clocks;
    clocks.counter = 0x1234'5678'9ABC'DEF0ull;
    clocks.ticks = 777;
    rtl::Randomize();
    // The counter has 64 bits and the seed 32: of 0x123456789ABCDEF0 only 0x9ABCDEF0 remains.
    QCOMPARE(rtl::RandSeed, 0x9ABCDEF0u);
    QCOMPARE(clocks.counterReads, 1);
    QCOMPARE(clocks.tickReads, 0);
}

void TestRandom::randomizeFallsBackToTickCount() {
    FakeRuntime clocks;
    clocks.counterWorks = false;
    // A value that must not reach the seed: the counter is tried once, reports failure, and only
    // then are the ticks read.
    clocks.counter = 0x55;
    clocks.ticks = 0xCAFEF00Du;
    rtl::Randomize();
    QCOMPARE(rtl::RandSeed, 0xCAFEF00Du);
    QCOMPARE(clocks.counterReads, 1);
    QCOMPARE(clocks.tickReads, 1);
}

void TestRandom::randomizeZeroLowWordRestartsSequence() {
    FakeRuntime clocks;
    // The low 32 bits are all zero while the counter itself is not. Zero is taken as an ordinary
    // seed, so the sequence starts again with 0, 2, 78.
    clocks.counter = 0x7'0000'0000ull;
    // Any nonzero seed will do; it shows that the 0 checked below was set by Randomize and not
    // left over from init.
    rtl::RandSeed = 99;
    rtl::Randomize();
    QCOMPARE(rtl::RandSeed, 0u);
    QCOMPARE(rtl::Random(91), 0);
    QCOMPARE(rtl::Random(91), 2);
    QCOMPARE(rtl::Random(91), 78);
}

void TestRandom::lanesKnownAnswers_data() {
    QTest::addColumn<DrawPath>("path");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("letters");
    QTest::addColumn<quint32>("seedAfter");
    QTest::addColumn<QByteArray>("start");
    const struct {
        const char* name;
        quint32 seed;
        int letters;
        quint32 seedAfter;
        // The letters the output must begin with. An empty string leaves them unchecked, and the
        // row then rests on the final seed and the guards.
        const char* start;
    } rows[] = {
        {"no letter", 12345, 0, 12345, ""},
        {"first letter from 0", 0, 1, 3698175007u, "N"},
        {"20 letters from 0", 0, 20, 3324498457u, "N"},
        {"10000 letters from 0", 0, 10000, 4178949945u, "N"},
        {"second 10000 letters", 4178949945u, 10000, 3279159411u, ""},
        {"two letters from 0x23456789", 0x23456789, 2, 3267315204u, "ZE"},
    };
    for (const DrawPath path : AllPaths) {
        for (const auto& r : rows) {
            QTest::addRow("%s: %s", support::PathName(path), r.name)
                << path << r.seed << r.letters << r.seedAfter << QByteArray(r.start);
        }
    }
}

void TestRandom::lanesKnownAnswers() {
    QFETCH(DrawPath, path);
    QFETCH(quint32, seed);
    QFETCH(int, letters);
    QFETCH(quint32, seedAfter);
    QFETCH(QByteArray, start);
    // Rows exist for every path, so one that this processor cannot run is reported as skipped, not
    // as failed or silently missing.
    if (!generator::Available(path)) {
        QSKIP("this processor lacks the path");
    }
    GuardedBuffer buffer(static_cast<std::size_t>(letters));
    const std::uint32_t after =
        support::DrawOn(path, buffer.out(), buffer.count, seed, generator::LetterSet);
    QCOMPARE(after, seedAfter);
    // Compares only as many letters as the row gives; the buffer may be far longer.
    QCOMPARE(QByteArray(buffer.out(), start.size()), start);
    QVERIFY(buffer.guardsIntact());
}

void TestRandom::lanesEveryShortLength_data() {
    QTest::addColumn<DrawPath>("path");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<quint32>("BS");
    std::vector<quint32> seeds = {0, 1, 0x23456789, 0xFFFFFFFF};
    // The fixed engine seed makes the picked values the same in every run, so a failing row can be
    // run again by its name.
    std::mt19937 pick(20240610);
    for (int i = 0; i < 3; ++i) {
        seeds.push_back(static_cast<quint32>(pick()));
    }
    const struct {
        const char* name;
        quint32 BS;
    } sets[] = {
        {"letters", generator::LetterSet},
        {"A to Z", 0x07FFFFFE},
        {"Z only", 1u << 26},      // one code in 91: long stretches of rejects
        {"every bit", 0xFFFFFFFF}, // codes below 64 must stay out
    };
    for (const DrawPath path : AllPaths) {
        for (const auto& set : sets) {
            for (const quint32 seed : seeds) {
                QTest::addRow("%s, %s, seed %u", support::PathName(path), set.name, seed)
                    << path << seed << set.BS;
            }
        }
    }
}

// Every length from 0 to 400 covers every place the last letter can take in
// a block, for blocks of any of the paths' sizes.
void TestRandom::lanesEveryShortLength() {
    QFETCH(DrawPath, path);
    QFETCH(quint32, seed);
    QFETCH(quint32, BS);
    if (!generator::Available(path)) {
        QSKIP("this processor lacks the path");
    }
    constexpr std::size_t longest = 400;
    // A shorter draw from the same seed is a prefix of a longer one, so one reference of 400
    // letters serves all 401 lengths: its first count codes are the expected output and
    // seedAfter[count] the expected seed.
    const SerialDraw reference(seed, longest, BS, true);
    for (std::size_t count = 0; count <= longest; ++count) {
        GuardedBuffer buffer(count);
        const std::uint32_t after = support::DrawOn(path, buffer.out(), count, seed, BS);
        const long long differs = firstDifference(buffer.out(), reference.codes.data(), count);
        QVERIFY2(
            differs < 0,
            qPrintable(QStringLiteral("%1 letters: letter %2 differs").arg(count).arg(differs)));
        // A path that works in blocks may compute past the last letter, but the seed it returns
        // must be the one right after that letter.
        QVERIFY2(after == reference.seedAfter[count],
                 qPrintable(QStringLiteral("%1 letters: seed %2, expected %3")
                                .arg(count)
                                .arg(after)
                                .arg(reference.seedAfter[count])));
        QVERIFY2(buffer.guardsIntact(),
                 qPrintable(QStringLiteral("%1 letters: written outside the buffer").arg(count)));
    }
}

void TestRandom::lanesLongRuns_data() {
    QTest::addColumn<DrawPath>("path");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("letters");
    std::mt19937 pick(19700101);
    std::vector<quint32> seeds;
    std::vector<int> lengths;
    if (PWBATCH_SANITIZED) {
        // The sanitizer build runs fewer of the long rows: three of the
        // starting seeds, the longest length and one random length of each
        // range.
        seeds = {0, 0x23456789, 0xFFFFFFFF};
        // The random lengths start at 401, where lanesEveryShortLength stops. The second range is
        // kept short so that lengths well below the maximum are drawn too.
        lengths = {10'000'000, std::uniform_int_distribution<int>(401, 10'000'000)(pick),
                   std::uniform_int_distribution<int>(401, 100'000)(pick)};
    } else {
        // Six seeds and five lengths give 30 rows for each path, against nine in the sanitizer
        // build.
        seeds = {0,
                 1,
                 0x23456789,
                 0xFFFFFFFF,
                 static_cast<quint32>(pick()),
                 static_cast<quint32>(pick())};
        lengths = {10'000'000};
        for (int i = 0; i < 2; ++i) {
            lengths.push_back(std::uniform_int_distribution<int>(401, 10'000'000)(pick));
        }
        for (int i = 0; i < 2; ++i) {
            lengths.push_back(std::uniform_int_distribution<int>(401, 100'000)(pick));
        }
    }
    // Paths innermost, so that consecutive rows share one reference draw.
    for (const quint32 seed : seeds) {
        for (const int letters : lengths) {
            for (const DrawPath path : AllPaths) {
                QTest::addRow("%s, seed %u, %d letters", support::PathName(path), seed, letters)
                    << path << seed << letters;
            }
        }
    }
}

void TestRandom::lanesLongRuns() {
    QFETCH(DrawPath, path);
    QFETCH(quint32, seed);
    QFETCH(int, letters);
    if (!generator::Available(path)) {
        QSKIP("this processor lacks the path");
    }
    const auto count = static_cast<std::size_t>(letters);
    // Consecutive rows differ only in the path and share one reference.
    static std::unique_ptr<SerialDraw> reference;
    // The letter set is not compared because each row uses the same one; a row with another set
    // would need it added to this test.
    if (!reference || reference->codes.size() != count || reference->start != seed) {
        reference.reset(); // before the next one is built: they can be large
        // Only the final seed is compared here, so the seeds in between are not kept; at four
        // bytes each they would take 40 MB for ten million letters.
        reference = std::make_unique<SerialDraw>(seed, count, generator::LetterSet, false);
    }
    GuardedBuffer buffer(count);
    const std::uint32_t after =
        support::DrawOn(path, buffer.out(), count, seed, generator::LetterSet);
    // Comparing the index makes a failure report the first wrong letter instead of printing
    // millions of them.
    QCOMPARE(firstDifference(buffer.out(), reference->codes.data(), count), -1LL);
    QCOMPARE(after, reference->seed);
    QVERIFY(buffer.guardsIntact());
}

// These tests use no event loop, widgets or other application services, so they run without an
// application object.
QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
