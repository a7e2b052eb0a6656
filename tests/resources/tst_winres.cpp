// The Windows resource script, compiled by the MinGW resource compiler and
// read back from the .res file: icon group, manifest and version record.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <optional>

#include "tests/resources/IcoFile.h"
#include "tests/resources/ReadFile.h"

using icofile::U16;
using icofile::U32;

namespace {

// Windows' numeric resource types. A .res header stores them as ordinals, so Id::Is(int) is what
// matches them.
constexpr int kRtIcon = 3;
constexpr int kRtVersion = 16;
constexpr int kRtGroupIcon = 14;
constexpr int kRtManifest = 24;

// Rounds an offset up to a multiple of 4 by adding 3 and clearing the two low bits: 37 becomes 40,
// and 40 stays 40.
qsizetype Align4(qsizetype at) {
    return (at + 3) & ~qsizetype(3);
}

// A type or name in a .res header: an ordinal or a string.
struct Id {
    // Ordinals are read from 16 bits, so -1 cannot be one of them and marks an id that is a
    // string.
    int ordinal = -1;
    QString name;
    bool Is(int n) const { return ordinal == n; }
    // The ordinal test keeps a numeric id, whose name is empty, from matching an empty string.
    bool Is(const QString& s) const {
        return ordinal < 0 && name.compare(s, Qt::CaseInsensitive) == 0;
    }
};

struct Resource {
    Id type, name;
    QByteArray data;
};

// Reads a NUL-terminated UTF-16 string at *at and moves past it.
std::optional<QString> ReadString(const QByteArray& b, qsizetype* at, qsizetype end) {
    QString s;
    for (;; *at += 2) {
        // Checked before each two-byte unit, so text with no NUL before end gives nullopt instead
        // of a read beyond it.
        if (*at + 2 > end) {
            return std::nullopt;
        }
        const char16_t c = U16(b, *at);
        if (c == 0) {
            *at += 2;
            return s;
        }
        s.append(QChar(c));
    }
}

// An id is either the mark 0xFFFF followed by a 16-bit ordinal, four bytes in all, or a
// NUL-terminated string that starts at the same place. Either way *at ends just behind it, ready
// for the next field.
std::optional<Id> ReadId(const QByteArray& b, qsizetype* at, qsizetype end) {
    if (*at + 4 > end) {
        return std::nullopt;
    }
    if (U16(b, *at) == 0xFFFF) {
        Id id{U16(b, *at + 2), {}};
        *at += 4;
        return id;
    }
    const auto s = ReadString(b, at, end);
    if (!s) {
        return std::nullopt;
    }
    return Id{-1, *s};
}

// The entries of a 32-bit .res file, less the empty one it starts with.
std::optional<QList<Resource>> ReadRes(const QByteArray& b) {
    QList<Resource> out;
    qsizetype at = 0;
    while (at < b.size()) {
        if (at + 8 > b.size()) {
            return std::nullopt;
        }
        const quint32 dataSize = U32(b, at);
        const quint32 headerSize = U32(b, at + 4);
        // Sizes count from the start of the entry: the header first, then the data directly behind
        // it.
        const qsizetype headerEnd = at + headerSize;
        // The shortest header is 32 bytes: 8 for the two sizes, 4 each for an ordinal type and
        // name, and 16 of fixed fields. The lower bound also makes the loop advance on every
        // entry.
        if (headerSize < 32 || headerEnd + dataSize > b.size()) {
            return std::nullopt;
        }
        qsizetype p = at + 8;
        const auto type = ReadId(b, &p, headerEnd);
        // The name is read only after a readable type, since p is where the type ended. A bad type
        // leaves name empty too, so the one test below covers both.
        const auto name = type ? ReadId(b, &p, headerEnd) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        // The leading empty entry has type 0, name 0 and no data. Requiring all three keeps a real
        // entry that merely lacks data.
        if (!(type->Is(0) && name->Is(0) && dataSize == 0)) {
            out.append({*type, *name, b.mid(headerEnd, dataSize)});
        }
        // Entries start on 4-byte boundaries. After the last one this may step past the end of the
        // buffer, which ends the loop, so missing padding at the tail is accepted.
        at = Align4(headerEnd + dataSize);
    }
    return out;
}

// One node of a version record: key, value and children.
struct VersionNode {
    QString key;
    int type = 0; // 1: text
    // Raw bytes of a binary value; a text node leaves this empty and fills text instead.
    QByteArray value;
    QString text;
    QList<VersionNode> children;
};

// Reads the node at offset at, then its children by recursion. A node is three 16-bit words
// (length, value length, type), a NUL-terminated key, padding, the value, padding and the
// children. Padding is computed on offsets into b, so the record must start at a multiple of 4, as
// it does at 0. Limit is the parent's end, which no child may cross.
std::optional<VersionNode> ReadVersionNode(const QByteArray& b, qsizetype at, qsizetype limit) {
    if (at + 6 > limit) {
        return std::nullopt;
    }
    const qsizetype length = U16(b, at);
    const qsizetype valueLength = U16(b, at + 2);
    const qsizetype end = at + length;
    // The length covers the node's own three words, so less than 6 is malformed; in a child it
    // could also stall the parent's loop.
    if (length < 6 || end > limit) {
        return std::nullopt;
    }
    VersionNode node;
    node.type = U16(b, at + 4);
    qsizetype p = at + 6;
    const auto key = ReadString(b, &p, end);
    if (!key) {
        return std::nullopt;
    }
    node.key = *key;
    // The value starts on the next 4-byte boundary. For VS_VERSION_INFO at offset 0 the key ends
    // at 6 + 32 = 38, so the value starts at 40.
    p = Align4(p);
    // Tables also carry type 1 but have no value of their own, so the length test sends them on to
    // the child loop below.
    if (node.type == 1 && valueLength > 0) {
        // A string: its text runs to a NUL within the node. Compilers disagree
        // on whether the stated length counts the NUL, so it is not used.
        const auto text = ReadString(b, &p, end);
        if (!text) {
            return std::nullopt;
        }
        node.text = *text;
        return node;
    }
    // For a binary value the stated length is in bytes and must fit inside the node.
    if (p + valueLength > end) {
        return std::nullopt;
    }
    node.value = b.mid(p, valueLength);
    p = Align4(p + valueLength);
    // Whatever is left of the node after its value is children.
    while (p < end) {
        const auto child = ReadVersionNode(b, p, end);
        if (!child) {
            return std::nullopt;
        }
        node.children.append(*child);
        // A child's length word leaves out the padding behind it, so the step is rounded up.
        // ReadVersionNode has already checked that word to be at least 6.
        p = Align4(p + U16(b, p));
    }
    return node;
}

// "1.2.3.4" as the two DWORDs of VS_FIXEDFILEINFO.
QPair<quint32, quint32> VersionWords(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    quint32 v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        v[i] = parts[i].toUInt();
    }
    return {(v[0] << 16) | v[1], (v[2] << 16) | v[3]};
}

} // namespace

// Compiles the script once in initTestCase, then checks the parsed entries slot by slot. Qt Test
// runs the slots in declaration order, and versionRecord must come before fixedInfo, stringTable
// and translation, which read the version_ it stores.
class TestWinRes : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QList<Resource> resources_;
    // Empty until versionRecord has parsed the record.
    VersionNode version_;

    QList<Resource> OfType(int type) const {
        QList<Resource> out;
        for (const Resource& r : resources_) {
            if (r.type.Is(type)) {
                out.append(r);
            }
        }
        return out;
    }

    // Returns the first child with exactly this key, or nullptr. The pointer leads into
    // node.children and lasts only while that list is unchanged.
    const VersionNode* Child(const VersionNode& node, const QString& key) const {
        for (const VersionNode& c : node.children) {
            if (c.key == key) {
                return &c;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString res = dir_.filePath(QStringLiteral("pwbatch.res"));
        QProcess windres;
        // Run away from both include folders, so only -I can find the files.
        windres.setWorkingDirectory(dir_.path());
        // Puts error output into the same stream, so readAll below can show the compiler's
        // messages when it fails.
        windres.setProcessChannelMode(QProcess::MergedChannels);
        // The preprocessor is a C compiler here: -E stops it after preprocessing, -xc makes it
        // take the script as C, and RC_INVOKED is the macro by which Windows headers recognise a
        // resource compiler.
        windres.start(
            QStringLiteral(PWBATCH_WINDRES),
            {QStringLiteral("--preprocessor=" PWBATCH_PREPROCESSOR),
             QStringLiteral("--preprocessor-arg=-E"), QStringLiteral("--preprocessor-arg=-xc"),
             QStringLiteral("--preprocessor-arg=-DRC_INVOKED"), QStringLiteral("-I" PWBATCH_RC_DIR),
             QStringLiteral("-I" PWBATCH_ICON_DIR), QStringLiteral(PWBATCH_RC_FILE),
             QStringLiteral("-O"), QStringLiteral("res"), QStringLiteral("-o"), res});
        // Also false when the program could not be started at all.
        QVERIFY(windres.waitForFinished(60000));
        QVERIFY2(windres.exitStatus() == QProcess::NormalExit && windres.exitCode() == 0,
                 windres.readAll().constData());
        const auto resources = ReadRes(ReadAll(res));
        QVERIFY2(resources, "unreadable .res file");
        resources_ = *resources;
    }

    void onlyTheExpectedKinds() {
        QSet<int> types;
        for (const Resource& r : resources_) {
            QVERIFY2(r.type.ordinal >= 0, qPrintable(QStringLiteral("named type ") + r.type.name));
            types.insert(r.type.ordinal);
        }
        // Comparing whole sets fails on a missing kind as well as on an extra one. The number of
        // single images is left to iconGroup.
        QCOMPARE(types, QSet<int>({kRtIcon, kRtGroupIcon, kRtVersion, kRtManifest}));
        QCOMPARE(OfType(kRtGroupIcon).size(), 1);
        QCOMPARE(OfType(kRtVersion).size(), 1);
        QCOMPARE(OfType(kRtManifest).size(), 1);
    }

    // The icon group MAINICON lists every image of the generated icon, and
    // each image resource is that image byte for byte.
    void iconGroup() {
        const QList<Resource> groups = OfType(kRtGroupIcon);
        QCOMPARE(groups.size(), 1);
        QVERIFY(groups[0].name.Is(QStringLiteral("MAINICON")));
        const QByteArray group = groups[0].data;
        const QByteArray ico = ReadAll(QStringLiteral(PWBATCH_ICON_FILE));
        const auto dir = icofile::ReadDirectory(ico);
        QVERIFY(dir);
        // A group is a 6-byte header (reserved, type, count) and 14-byte entries. These follow the
        // .ico directory, except that the last field is a 16-bit resource id instead of a 32-bit
        // file offset.
        QVERIFY(group.size() >= 6);
        QCOMPARE(U16(group, 2), 1);
        const int count = U16(group, 4);
        QCOMPARE(count, dir->entries.size());
        // Three images, for instance, need 6 + 14 * 3 = 48 bytes. This and the count check above
        // keep the reads in the loop within both lists.
        QCOMPARE(group.size(), 6 + 14 * count);
        QSet<int> ids;
        for (int i = 0; i < count; ++i) {
            const qsizetype at = 6 + 14 * i;
            const icofile::Entry& e = dir->entries[i];
            QCOMPARE(int(icofile::U8(group, at)), e.width);
            QCOMPARE(int(icofile::U8(group, at + 1)), e.height);
            QCOMPARE(int(icofile::U8(group, at + 2)), e.colourCount);
            QCOMPARE(int(U16(group, at + 4)), e.planes);
            QCOMPARE(int(U16(group, at + 6)), e.bitCount);
            QCOMPARE(U32(group, at + 8), e.bytes);
            const int id = U16(group, at + 12);
            ids.insert(id);
            bool found = false;
            for (const Resource& r : OfType(kRtIcon)) {
                if (r.name.Is(id)) {
                    QVERIFY(r.data == ico.mid(e.offset, e.bytes));
                    found = true;
                }
            }
            QVERIFY2(found, qPrintable(QStringLiteral("no icon image %1").arg(id)));
        }
        // Fewer distinct ids than entries would mean two entries share an image. Together with the
        // next check this pairs entries and image resources one to one.
        QCOMPARE(ids.size(), count);
        QCOMPARE(OfType(kRtIcon).size(), count);
    }

    void manifestResource() {
        const QList<Resource> manifests = OfType(kRtManifest);
        QCOMPARE(manifests.size(), 1);
        QVERIFY(manifests[0].name.Is(1)); // read when the process starts
        // Because the embedded bytes equal the source file, manifestContent can parse that file
        // and still speak for the resource.
        QVERIFY(manifests[0].data == ReadAll(QStringLiteral(PWBATCH_RC_DIR "/pwbatch.manifest")));
    }

    void manifestContent_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        const QString id = QStringLiteral("assemblyIdentity");
        QTest::newRow("type") << id << "type"
                              << "win32";
        QTest::newRow("name") << id << "name"
                              << "Microsoft.Windows.Common-Controls";
        QTest::newRow("version") << id << "version"
                                 << "6.0.0.0";
        QTest::newRow("architecture") << id << "processorArchitecture"
                                      << "*";
        QTest::newRow("key") << id << "publicKeyToken"
                             << "6595b64144ccf1df";
        QTest::newRow("language") << id << "language"
                                  << "*";
        // With asInvoker the program runs with the rights of whoever starts it, without asking for
        // elevation.
        const QString level = QStringLiteral("requestedExecutionLevel");
        QTest::newRow("level") << level << "level"
                               << "asInvoker";
        QTest::newRow("uiAccess") << level << "uiAccess"
                                  << "false";
    }

    // The manifest is well-formed XML and asks for what the program needs.
    void manifestContent() {
        QFETCH(QString, element);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QXmlStreamReader xml(ReadAll(QStringLiteral(PWBATCH_RC_DIR "/pwbatch.manifest")));
        QStringList seen;
        while (!xml.atEnd()) {
            // The name is compared without its namespace prefix, so the prefix used in the file
            // does not matter.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element) {
                seen << xml.attributes().value(attribute).toString();
            }
        }
        // atEnd also turns true on a parse error, so only this check tells a broken file from a
        // finished one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // One expected value means the element must occur exactly once; a second one fails even if
        // its attribute is right.
        QCOMPARE(seen, QStringList{value});
    }

    void versionRecord() {
        const QList<Resource> records = OfType(kRtVersion);
        QCOMPARE(records.size(), 1);
        QVERIFY(records[0].name.Is(1));
        const QByteArray& data = records[0].data;
        const auto root = ReadVersionNode(data, 0, data.size());
        QVERIFY2(root, "unreadable version record");
        version_ = *root;
        QCOMPARE(version_.key, QStringLiteral("VS_VERSION_INFO"));
        // VS_FIXEDFILEINFO is 13 DWORDs, 52 bytes, and begins with the signature checked next.
        QCOMPARE(version_.value.size(), 52);
        QCOMPARE(U32(version_.value, 0), 0xFEEF04BDu);
    }

    void fixedInfo_data() {
        const auto [ms, ls] = VersionWords(QStringLiteral(PWBATCH_VERSION));
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("value");
        // Offsets count bytes into the fixed block. The values are unsigned because the data must
        // match the column's quint32 type.
        QTest::newRow("FILEVERSION high") << 8 << ms;
        QTest::newRow("FILEVERSION low") << 12 << ls;
        QTest::newRow("PRODUCTVERSION high") << 16 << ms;
        QTest::newRow("PRODUCTVERSION low") << 20 << ls;
        QTest::newRow("FILEFLAGSMASK") << 24 << 0x3Fu;
        QTest::newRow("FILEFLAGS") << 28 << 0u;
        QTest::newRow("FILEOS VOS__WINDOWS32") << 32 << 0x4u;
        QTest::newRow("FILETYPE VFT_APP") << 36 << 0x1u;
        QTest::newRow("FILESUBTYPE") << 40 << 0u;
    }

    void fixedInfo() {
        QFETCH(int, offset);
        QFETCH(quint32, value);
        // Guards the read below when versionRecord failed or was not run.
        QVERIFY2(version_.value.size() == 52, "no version record read");
        QCOMPARE(U32(version_.value, offset), value);
    }

    // One string table, US English in code page 1252, holding the two
    // version strings and nothing else.
    void stringTable() {
        QCOMPARE(version_.children.size(), 2);
        const VersionNode* strings = Child(version_, QStringLiteral("StringFileInfo"));
        QVERIFY(strings);
        QCOMPARE(strings->children.size(), 1);
        const VersionNode& table = strings->children[0];
        // The key is language and code page in hexadecimal: 0409 is US English and 04E4 is 1252.
        // Upper case makes either spelling of the digits pass.
        QCOMPARE(table.key.toUpper(), QStringLiteral("040904E4"));
        QMap<QString, QString> values;
        for (const VersionNode& s : table.children) {
            QCOMPARE(s.type, 1);
            // Without this a repeated key would just overwrite the first one in the map and go
            // unnoticed.
            QVERIFY2(!values.contains(s.key), qPrintable(s.key));
            values.insert(s.key, s.text);
        }
        const QString version = QStringLiteral(PWBATCH_VERSION);
        const QMap<QString, QString> expected = {{QStringLiteral("FileVersion"), version},
                                                 {QStringLiteral("ProductVersion"), version}};
        QCOMPARE(values, expected);
    }

    void translation() {
        const VersionNode* vars = Child(version_, QStringLiteral("VarFileInfo"));
        QVERIFY(vars);
        QCOMPARE(vars->children.size(), 1);
        const VersionNode& var = vars->children[0];
        QCOMPARE(var.key, QStringLiteral("Translation"));
        // Two 16-bit words, language then code page, which must name the same pair as the string
        // table's key 040904E4.
        QCOMPARE(var.value.size(), 4);
        QCOMPARE(U16(var.value, 0), 0x409);
        QCOMPARE(U16(var.value, 2), 1252);
    }
};

QTEST_GUILESS_MAIN(TestWinRes)
#include "tst_winres.moc"
