// The window description built at run time: descriptions that cannot make
// the window are refused with a message, and leave nothing behind.
#include <QTemporaryDir>
#include <QTest>

#include "FormFixture.h"
#include "rtl/SysUtils.h"
#include "window/Unit1.h"

namespace {

// A description with the given widgets inside a root of the given class.
QByteArray description(const char* rootClass, const char* widgets) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>") +
           rootClass + "</class>\n <widget class=\"" + rootClass + "\" name=\"Form1_FM\">\n" +
           widgets + " </widget>\n</ui>\n";
}

// The message of the failure that building a window from path raises, or
// an empty text when it builds.
QString buildFailure(const QString& path) {
    try {
        TForm1_FM form(path);
        return {};
    } catch (const rtl::Exception& e) {
        return QString::fromStdU16String(e.Message());
    }
}

} // namespace

class TestDescription : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void unreadableIsRefused();
    void pluginFoldersAreBackAfterABuild();
};

void TestDescription::refused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("root of another class")
        << description("QWidget", "  <widget class=\"TLabel\" name=\"Label1\"/>\n")
        << "The window description cannot be built: ";
    QTest::newRow("not a description at all")
        << QByteArray("no markup here") << "The window description cannot be built: ";
    QTest::newRow("a control missing")
        << description("TForm1_FM", "  <widget class=\"TLabel\" name=\"Label1\"/>\n")
        << "The window description has no control Label2 of the expected kind";
    QTest::newRow("a control of another kind")
        << description("TForm1_FM", "  <widget class=\"TEdit\" name=\"Label1\"/>\n")
        << "The window description has no control Label1 of the expected kind";
}

void TestDescription::refused() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("window.ui"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();

    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    const QWidgetList before = QApplication::topLevelWidgets();
    const QString failure = buildFailure(path);
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    // Whatever was built is gone, a root of another class too, and the
    // toolkit finds its plugins where it did.
    QCOMPARE(QApplication::topLevelWidgets(), before);
    QCOMPARE(QCoreApplication::libraryPaths(), pluginFolders);
}

void TestDescription::unreadableIsRefused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing.ui"));
    QCOMPARE(buildFailure(path), "The window description " + path + " cannot be read");
}

void TestDescription::pluginFoldersAreBackAfterABuild() {
    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    QVERIFY(!pluginFolders.isEmpty());
    QCOMPARE(buildFailure(TForm1_FM::StoredDescription), QString());
    QCOMPARE(QCoreApplication::libraryPaths(), pluginFolders);
}

PW_APP_TEST_MAIN(TestDescription)
#include "tst_description.moc"
