// The generator sequence, the reseed and the letter draw.
#include <QTest>

#include "FakeRuntime.h"
#include "generator/LetterSource.h"
#include "rtl/Random.h"

namespace {

// Counts generator steps from one state to another (up to limit).
int stepsBetween(std::uint32_t from, std::uint32_t to, int limit) {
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

std::string drawn(const gen::CharList& items) {
    return std::string(items.Span(0, items.Count()));
}

} // namespace

class TestRandom : public QObject {
    Q_OBJECT
private slots:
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
};

void TestRandom::firstCallsFromStart_data() {
    QTest::addColumn<int>("call");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("result");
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
    QTest::newRow("last state giving 3") << 0x0B40B40Bu << 3;
    QTest::newRow("first state giving 4") << 0x0B40B40Cu << 4;
    QTest::newRow("half") << 0x80000000u << 45;
    QTest::newRow("top") << 0xFFFFFFFFu << 90;
}

void TestRandom::scaling() {
    QFETCH(quint32, state);
    QFETCH(int, result);
    QCOMPARE(rtl::ScaleSeed(91, state), static_cast<std::uint32_t>(result));
    // Through Random: choose the previous state so that the step lands on state.
    // The multiplier is odd, so it has an inverse modulo 2^32.
    std::uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - rtl::RandMultiplier * inverse;
    }
    rtl::RandSeed = (state - 1u) * inverse;
    QCOMPARE(rtl::Random(91), result);
    QCOMPARE(rtl::RandSeed, state);
}

void TestRandom::acceptedSet_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");
    for (int code = 0; code <= 95; ++code) {
        const bool letter = code >= 'A' && code <= 'Z' && code != 'I' && code != 'O';
        QTest::addRow("code %d", code) << code << letter;
    }
}

void TestRandom::acceptedSet() {
    QFETCH(int, code);
    QFETCH(bool, accepted);
    QCOMPARE(gen::InSet(static_cast<std::uint8_t>(code), gen::LetterSet), accepted);
}

void TestRandom::drawFromStart_data() {
    QTest::addColumn<int>("letters");
    QTest::addColumn<int>("calls");
    QTest::addColumn<quint32>("seedAfter");
    QTest::newRow("one letter") << 1 << 3 << 3698175007u;
    QTest::newRow("20 letters") << 20 << 73 << 3324498457u;
    QTest::newRow("10000 letters") << 10000 << 38313 << 4178949945u;
}

void TestRandom::drawFromStart() {
    QFETCH(int, letters);
    QFETCH(int, calls);
    QFETCH(quint32, seedAfter);
    gen::CharList items;
    std::int32_t nCC = 0;
    gen::DrawLetters(items, letters, nCC, gen::LetterSet);
    QCOMPARE(nCC, letters);
    QCOMPARE(items.Count(), letters);
    QCOMPARE(rtl::RandSeed, seedAfter);
    QCOMPARE(stepsBetween(0, seedAfter, calls), calls);

    rtl::RandSeed = 0;
    QCOMPARE(drawn(items), referenceDraw(letters));
    QCOMPARE(items.Get(0), 'N'); // code 78 from the third call
}

void TestRandom::drawContinuesWithoutReseed() {
    gen::CharList items;
    std::int32_t nCC = 0;
    gen::DrawLetters(items, 10000, nCC, gen::LetterSet);
    QCOMPARE(rtl::RandSeed, 4178949945u);
    const std::string first = drawn(items);

    items.Clear();
    nCC = 0;
    gen::DrawLetters(items, 10000, nCC, gen::LetterSet);
    QCOMPARE(rtl::RandSeed, 3279159411u);
    QCOMPARE(stepsBetween(4178949945u, 3279159411u, 37910), 37910);

    rtl::RandSeed = 0;
    const std::string both = referenceDraw(20000);
    QCOMPARE(drawn(items), both.substr(10000));
    QCOMPARE(first, both.substr(0, 10000));
}

void TestRandom::drawNothingForNonPositive_data() {
    QTest::addColumn<int>("requested");
    QTest::newRow("zero") << 0;
    QTest::newRow("minus one") << -1;
    QTest::newRow("lowest") << std::numeric_limits<std::int32_t>::min();
}

void TestRandom::drawNothingForNonPositive() {
    QFETCH(int, requested);
    rtl::RandSeed = 12345;
    gen::CharList items;
    items.Add('Q');
    std::int32_t nCC = 0;
    gen::DrawLetters(items, requested, nCC, gen::LetterSet);
    QCOMPARE(rtl::RandSeed, 12345u);
    QCOMPARE(items.Count(), 1);
    QCOMPARE(nCC, 0);
}

void TestRandom::drawAppendsAfterPresentItems() {
    gen::CharList items;
    items.Add('Z');
    items.Add('A');
    std::int32_t nCC = 0;
    gen::DrawLetters(items, 20, nCC, gen::LetterSet);
    QCOMPARE(items.Count(), 22);
    QCOMPARE(items.Get(0), 'Z');
    QCOMPARE(items.Get(1), 'A');
    rtl::RandSeed = 0;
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
    gen::CharList items;
    std::int32_t nCC = 0;
    gen::DrawLetters(items, 2, nCC, gen::LetterSet);
    QCOMPARE(drawn(items), std::string("ZE"));
    QCOMPARE(rtl::RandSeed, 3267315204u);
}

void TestRandom::randomizeTakesLowWordOfCounter() {
    FakeRuntime clocks;
    clocks.counter = 0x1234'5678'9ABC'DEF0ull;
    clocks.ticks = 777;
    rtl::Randomize();
    QCOMPARE(rtl::RandSeed, 0x9ABCDEF0u);
    QCOMPARE(clocks.counterReads, 1);
    QCOMPARE(clocks.tickReads, 0);
}

void TestRandom::randomizeFallsBackToTickCount() {
    FakeRuntime clocks;
    clocks.counterWorks = false;
    clocks.counter = 0x55;
    clocks.ticks = 0xCAFEF00Du;
    rtl::Randomize();
    QCOMPARE(rtl::RandSeed, 0xCAFEF00Du);
    QCOMPARE(clocks.counterReads, 1);
    QCOMPARE(clocks.tickReads, 1);
}

void TestRandom::randomizeZeroLowWordRestartsSequence() {
    FakeRuntime clocks;
    clocks.counter = 0x7'0000'0000ull;
    rtl::RandSeed = 99;
    rtl::Randomize();
    QCOMPARE(rtl::RandSeed, 0u);
    QCOMPARE(rtl::Random(91), 0);
    QCOMPARE(rtl::Random(91), 2);
    QCOMPARE(rtl::Random(91), 78);
}

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
