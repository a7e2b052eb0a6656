// The Linux desktop integration as installed: the desktop entry and the
// theme icons it names, in the places a desktop looks for them.

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QList<int> kSizes = {16, 24, 32, 48, 256};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private:
    QTemporaryDir prefix_;
    QMap<QString, QString> entry_;

    QString Installed(const QString& relative) const { return prefix_.filePath(relative); }

private slots:
    void initTestCase() {
        QVERIFY(prefix_.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(PWBATCH_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(PWBATCH_BUILD_DIR),
                       QStringLiteral("--component"), QStringLiteral("desktop"),
                       QStringLiteral("--prefix"), prefix_.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    // A well-formed entry: one [Desktop Entry] group of key=value lines,
    // each key once.
    void entryIsWellFormed() {
        const QString path = Installed(QStringLiteral("share/applications/pwbatch.desktop"));
        const QByteArray text = ReadAll(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        QVERIFY2(text.endsWith('\n'), "last line not ended");
        const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        bool inGroup = false;
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            if (line.startsWith(QLatin1Char('['))) {
                QVERIFY2(!inGroup, qPrintable(QStringLiteral("second group: ") + line));
                QCOMPARE(line, QStringLiteral("[Desktop Entry]"));
                inGroup = true;
                continue;
            }
            QVERIFY2(inGroup, qPrintable(QStringLiteral("before the group: ") + line));
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            QVERIFY2(eq > 0, qPrintable(QStringLiteral("not key=value: ") + line));
            const QString key = line.left(eq).trimmed();
            QVERIFY2(!entry_.contains(key), qPrintable(QStringLiteral("twice: ") + key));
            entry_.insert(key, line.mid(eq + 1).trimmed());
        }
        QVERIFY(inGroup);
    }

    void entryValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("Type") << "Type"
                              << "Application";
        QTest::newRow("Exec") << "Exec" << PWBATCH_PROGRAM;
        QTest::newRow("Icon") << "Icon" << PWBATCH_PROGRAM;
        QTest::newRow("Categories") << "Categories"
                                    << "Utility;";
    }

    void entryValues() {
        QFETCH(QString, key);
        QFETCH(QString, value);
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

    // Nothing else lands in the tree.
    void nothingElse() {
        QStringList expected = {QStringLiteral("share/applications/pwbatch.desktop")};
        for (int size : kSizes) {
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/pwbatch.png").arg(size);
        }
        QStringList found;
        QDirIterator it(prefix_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << QDir(prefix_.path()).relativeFilePath(it.next());
        }
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
