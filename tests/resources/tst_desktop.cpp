// The Linux desktop integration as installed: the desktop entry, the theme
// icons it names and the AppStream metadata, in the places a desktop and a
// software centre look for them, all under the one desktop id.

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "tests/resources/ReadFile.h"

namespace {

// Both the rows of themeIcon() and the file list of nothingElse() come from these sizes, so a size
// added here needs a generated PNG and an installed copy of it.
const QList<int> kSizes = {16, 24, 32, 48, 256};

} // namespace

// One real install into a temporary prefix feeds the checks. Qt Test runs the slots in the order
// they are declared, and that order matters: entryIsWellFormed() fills entry_, which
// entryValues(), entryIsDescribed() and themeIcon() then read. Any of those three run alone from
// the command line finds the map empty and fails.
class TestDesktop : public QObject {
    Q_OBJECT

private:
    QTemporaryDir prefix_;
    // Trimmed keys and values of the desktop entry. If entryIsWellFormed() stops at a bad line,
    // only the pairs before it are here.
    QMap<QString, QString> entry_;

    QString Installed(const QString& relative) const { return prefix_.filePath(relative); }

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they can
    // rely on a finished install.
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        QProcess install;
        // With stderr merged in, the readAll() below puts CMake's error text into the failure
        // message.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(PWBATCH_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(PWBATCH_BUILD_DIR),
                       QStringLiteral("--component"), QStringLiteral("desktop"),
                       QStringLiteral("--prefix"), prefix_.path()});
        // False after 60 seconds, and also when the program could not be started.
        QVERIFY(install.waitForFinished(60000));
        // An exit code means something only after a normal exit, so the status is tested first.
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    // A well-formed entry: one [Desktop Entry] group of key=value lines,
    // each key once.
    void entryIsWellFormed() {
        const QString path =
            Installed(QStringLiteral("share/applications/" PWBATCH_APP_ID ".desktop"));
        const QByteArray text = ReadAll(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        QVERIFY2(text.endsWith('\n'), "last line not ended");
        const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        bool inGroup = false;
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            // A further group fails even if it is valid in itself, such as one for a desktop
            // action.
            if (line.startsWith(QLatin1Char('['))) {
                QVERIFY2(!inGroup, qPrintable(QStringLiteral("second group: ") + line));
                QCOMPARE(line, QStringLiteral("[Desktop Entry]"));
                inGroup = true;
                continue;
            }
            QVERIFY2(inGroup, qPrintable(QStringLiteral("before the group: ") + line));
            // The first '=' splits the line, so "A=b=c" gives key "A" and value "b=c". A result of
            // -1 (no '=') or 0 (no key) fails the check below.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            QVERIFY2(eq > 0, qPrintable(QStringLiteral("not key=value: ") + line));
            const QString key = line.left(eq).trimmed();
            QVERIFY2(!entry_.contains(key), qPrintable(QStringLiteral("twice: ") + key));
            entry_.insert(key, line.mid(eq + 1).trimmed());
        }
        // Catches a file of nothing but comments and blank lines, which passes the loop.
        QVERIFY(inGroup);
    }

    void entryValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("Type") << "Type"
                              << "Application";
        // The whole value is compared, so an argument or field code after the program name would
        // fail.
        QTest::newRow("Exec") << "Exec" << PWBATCH_PROGRAM;
        QTest::newRow("Icon") << "Icon" << PWBATCH_APP_ID;
        // X11 window managers match the window to the entry by its class.
        QTest::newRow("StartupWMClass") << "StartupWMClass" << PWBATCH_PROGRAM;
        QTest::newRow("Categories") << "Categories"
                                    << "Utility;";
    }

    void entryValues() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // value() gives an empty string for a missing key; this check reports the key by name
        // instead.
        QVERIFY2(entry_.contains(key), qPrintable(key));
        QCOMPARE(entry_.value(key), value);
    }

    void entryIsDescribed() {
        QVERIFY(!entry_.value(QStringLiteral("Name")).isEmpty());
        QVERIFY(!entry_.value(QStringLiteral("Comment")).isEmpty());
    }

    void themeIcon_data() {
        QTest::addColumn<int>("size");
        for (int size : kSizes) {
            QTest::addRow("%dpx", size) << size;
        }
    }

    // The icon the entry names, at every size, is the generated picture.
    void themeIcon() {
        QFETCH(int, size);
        const QString icon = entry_.value(QStringLiteral("Icon"));
        QVERIFY(!icon.isEmpty());
        // Both %1 take the size and %2 the icon name: size 48 looks in
        // share/icons/hicolor/48x48/apps.
        const QString path =
            Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        const QByteArray bytes = ReadAll(path);
        QVERIFY2(!bytes.isEmpty(), qPrintable(path));
        QVERIFY(bytes == ReadAll(QStringLiteral(PWBATCH_PNG_PREFIX "%1.png").arg(size)));
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(size, size));
    }

    // The software centre's record: the same id, launched through the entry
    // above, describing this version.
    void metainfo() {
        const QString path =
            Installed(QStringLiteral("share/metainfo/" PWBATCH_APP_ID ".metainfo.xml"));
        const QByteArray bytes = ReadAll(path);
        QVERIFY2(!bytes.isEmpty(), qPrintable(path));
        // Keys look like "component/releases/release@version". Values are lists so that a repeated
        // element shows: a second release would make two versions and fail the comparison below.
        QMap<QString, QStringList> found; // element path -> texts and attributes
        QXmlStreamReader xml(bytes);
        QStringList where;
        // atEnd() also turns true on a parse error, so malformed XML ends the loop and is reported
        // by hasError() after it.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                where << xml.name().toString();
                // The element is already on the stack, so its attributes are filed under its own
                // path.
                const QString key = where.join(QLatin1Char('/'));
                for (const auto& attribute : xml.attributes()) {
                    found[key + QLatin1Char('@') + attribute.name().toString()]
                        << attribute.value().toString();
                }
            } else if (xml.isEndElement()) {
                where.removeLast();
            } else if (xml.isCharacters() && !xml.isWhitespace()) {
                found[where.join(QLatin1Char('/'))] << xml.text().toString().trimmed();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(found.value(QStringLiteral("component@type")),
                 QStringList{QStringLiteral("desktop-application")});
        QCOMPARE(found.value(QStringLiteral("component/id")),
                 QStringList{QStringLiteral(PWBATCH_APP_ID)});
        QCOMPARE(found.value(QStringLiteral("component/launchable")),
                 QStringList{QStringLiteral(PWBATCH_APP_ID ".desktop")});
        QCOMPARE(found.value(QStringLiteral("component/provides/binary")),
                 QStringList{QStringLiteral(PWBATCH_PROGRAM)});
        QCOMPARE(found.value(QStringLiteral("component/releases/release@version")),
                 QStringList{QStringLiteral(PWBATCH_VERSION)});
        // Must come before first(), which needs a non-empty list; a failed QCOMPARE leaves the
        // function.
        QCOMPARE(found.value(QStringLiteral("component/screenshots/screenshot/image")).size(), 1);
        QVERIFY(found.value(QStringLiteral("component/screenshots/screenshot/image"))
                    .first()
                    .endsWith(QStringLiteral("/after-run.png")));
        QVERIFY(found.contains(QStringLiteral("component/content_rating@type")));
    }

    // Nothing else lands in the tree.
    void nothingElse() {
        QStringList expected = {QStringLiteral("share/applications/" PWBATCH_APP_ID ".desktop"),
                                QStringLiteral("share/metainfo/" PWBATCH_APP_ID ".metainfo.xml")};
        for (int size : kSizes) {
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/" PWBATCH_APP_ID ".png")
                            .arg(size);
        }
        QStringList found;
        QDirIterator it(prefix_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Relative paths drop the temporary prefix, whose name differs at each run.
            found << QDir(prefix_.path()).relativeFilePath(it.next());
        }
        // Directory iteration promises no order, so both lists are sorted before they are
        // compared.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
