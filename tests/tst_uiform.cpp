// The reader of Qt Designer's .ui format: each value type set as QUiLoader
// sets it, and every description it cannot build refused with a message
// naming the line, leaving no control behind. Plain Qt widgets stand in for
// the window's own controls.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "rtl/SysUtils.h"
#include "window/UiFormReader.h"

namespace {

// The template gives each widget class a plain function of one and the same signature, so that its
// address can stand in the table below. The new control belongs to parent, which deletes it.
template <class Control> QWidget* makeControl(QWidget* parent) {
    return new Control(parent);
}

// The class attribute of a <widget> is looked up here by its exact text. A class without an entry
// is refused: the QTableView row of refused_data relies on its absence, so adding it here would
// break that row.
const window::ControlMakers Makers = {
    {QStringLiteral("QWidget"), &makeControl<QWidget>},
    {QStringLiteral("QLabel"), &makeControl<QLabel>},
    {QStringLiteral("QLineEdit"), &makeControl<QLineEdit>},
    {QStringLiteral("QCheckBox"), &makeControl<QCheckBox>},
};

// Opens each message of a refused build. The data rows hold just what follows it, from "line N: "
// on.
const QString Refusal = QStringLiteral("The window description cannot be built: ");

// A description of a plain QWidget named root: the lines inside its <widget>
// begin at line 5; after them come " </widget>" and the lines of after.
QByteArray form(const QByteArray& inside, const QByteArray& after = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ui version=\"4.0\">\n"
           " <class>QWidget</class>\n"
           " <widget class=\"QWidget\" name=\"root\">\n" +
           inside + " </widget>\n" + after + "</ui>\n";
}

// A control named probe of the given class with one property.
QByteArray probe(const char* className, const QByteArray& property) {
    return QByteArray("  <widget class=\"") + className + "\" name=\"probe\">" + property +
           "</widget>\n";
}

// Returns void because QVERIFY leaves the function by a bare return. What BuildUiForm throws
// passes through to the caller: failure() catches it, while in the other tests it ends the test as
// failed.
void build(QWidget& root, const QByteArray& text) {
    QBuffer buffer;
    // The data has to be set before the buffer is opened, since QBuffer ignores setData while it
    // is open.
    buffer.setData(text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    window::BuildUiForm(buffer, root, Makers);
}

// The message the build raises, or an empty text when it builds.
QString failure(QWidget& root, const QByteArray& text) {
    // Just the program's own exception type is turned into text; any other escapes and fails the
    // test. A description that builds when it should not gives an empty text, which matches no
    // expected message.
    try {
        build(root, text);
        return {};
    } catch (const rtl::Exception& e) {
        return QString::fromStdU16String(e.Message());
    }
}

} // namespace

// Qt Test calls a slot named with _data first and then runs its partner once for each row. Each
// test builds into a root of its own on the stack, which takes its controls with it, so nothing
// carries over from one row to the next.
class TestUiForm : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void fonts_data();
    void fonts();
    void controlsTakeTheirClassNameAndParent();
    void rootGeometryGivesOnlyItsSize();
    void iconFromItsNormalOffFile();
    void buddyMayNameALaterControl();
    void tabStopsSetTheTabOrder();
    void refused_data();
    void refused();
    void malformed_data();
    void malformed();
};

// Each row names the object to look at, either root itself or the control probe, and the value its
// property must read back as. The expected QVariant fixes the type as well as the value.
void TestUiForm::values_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    const QString root = QStringLiteral("root");
    const QString control = QStringLiteral("probe");

    QTest::newRow("rect: a control's geometry")
        << form(probe("QLabel", "<property name=\"geometry\"><rect><x>8</x><y>16</y><width>129</"
                                "width><height>33</height></rect></property>"))
        << control << QByteArray("geometry") << QVariant(QRect(8, 16, 129, 33));
    // With <y> and <width> missing, the result is (5, 0, 0, 7). A fresh child widget does not
    // start out 0 wide, so the 0 shows that the rectangle is set as a whole and not merged with
    // the old one.
    QTest::newRow("rect: parts left out are 0")
        << form(probe("QLabel", "<property name=\"geometry\"><rect><x>5</x><height>7</height></"
                                "rect></property>"))
        << control << QByteArray("geometry") << QVariant(QRect(5, 0, 0, 7));
    // The description holds the characters as UTF-8 bytes and the expected value is written in
    // UTF-16, so a reader that took the bytes for Latin-1 would fail here.
    QTest::newRow("string: UTF-8 text")
        << form(probe("QLabel", "<property name=\"text\"><string>亂數產生</string></property>"))
        << control << QByteArray("text") << QVariant(QString::fromUtf16(u"亂數產生"));
    // There are two blanks between MONKEY and TEST; simplifying white space would leave one.
    QTest::newRow("string: its blanks kept")
        << form("  <property name=\"windowTitle\"><string>FIRE MONKEY  TEST</string></property>\n")
        << root << QByteArray("windowTitle") << QVariant(QStringLiteral("FIRE MONKEY  TEST"));
    // The notr attribute has to be accepted, and it changes nothing in the text. The digits stay a
    // string and do not become a number.
    QTest::newRow("string: marked untranslated")
        << form(probe("QLabel", "<property name=\"text\"><string notr=\"true\">500</string></"
                                "property>"))
        << control << QByteArray("text") << QVariant(QStringLiteral("500"));
    // The key is written with its scope, Qt::. Right to left is not the default direction, so the
    // row cannot pass with the property left unset.
    QTest::newRow("enum: a key of the property's enumeration")
        << form("  <property name=\"layoutDirection\"><enum>Qt::RightToLeft</enum></property>\n")
        << root << QByteArray("layoutDirection") << QVariant::fromValue(Qt::RightToLeft);
    QTest::newRow("set: keys joined by |")
        << form(probe("QLabel", "<property name=\"alignment\"><set>Qt::AlignRight|Qt::AlignBottom</"
                                "set></property>"))
        << control << QByteArray("alignment")
        << QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom));
    // Qt::AlignLeading is another name of Qt::AlignLeft.
    QTest::newRow("set: two names of one flag")
        << form(probe("QLabel", "<property name=\"alignment\"><set>Qt::AlignLeading|Qt::AlignLeft|"
                                "Qt::AlignVCenter</set></property>"))
        << control << QByteArray("alignment")
        << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // maxLength is an int property of QLineEdit, so the value goes through its setter. The next
    // row takes the other path, a name that QLabel lacks.
    QTest::newRow("number: a declared property")
        << form(probe("QLineEdit", "<property name=\"maxLength\"><number>12</number></property>"))
        << control << QByteArray("maxLength") << QVariant(12);
    // QObject keeps a value under an undeclared name as a dynamic property, and property() reads
    // it back in the same way. Numbers, truths, colours and byte strings may take this path;
    // enumerations may not, as refused_data shows.
    QTest::newRow("number: a name the class does not declare")
        << form(probe("QLabel", "<property name=\"fontPixelSize\"><number>22</number></property>"))
        << control << QByteArray("fontPixelSize") << QVariant(22);
    // Covers two things at once: the sign is kept, and the stdset attribute is accepted on a
    // <property>.
    QTest::newRow("number: below 0")
        << form(probe("QLabel", "<property name=\"offset\" stdset=\"0\"><number>-3</number></"
                                "property>"))
        << control << QByteArray("offset") << QVariant(-3);
    QTest::newRow("bool: a declared property")
        << form(probe("QCheckBox", "<property name=\"checked\"><bool>true</bool></property>"))
        << control << QByteArray("checked") << QVariant(true);
    // With no declared property to convert the value, the reader itself must supply a bool; the
    // text "true" would not compare equal.
    QTest::newRow("bool: a name the class does not declare")
        << form(probe("QLabel", "<property name=\"autoSize\"><bool>true</bool></property>"))
        << control << QByteArray("autoSize") << QVariant(true);
    // False is the default here, so a single <bool>false</bool> would pass even if it were
    // ignored. Setting true first makes the second value do the work, and shows that a repeated
    // property takes the later one.
    QTest::newRow("bool: false")
        << form("  <property name=\"autoFillBackground\"><bool>true</bool></property>\n"
                "  <property name=\"autoFillBackground\"><bool>false</bool></property>\n")
        << root << QByteArray("autoFillBackground") << QVariant(false);
    // Without an alpha attribute the colour must be opaque: QColor(241, 241, 241) has alpha 255.
    QTest::newRow("color: red, green, blue")
        << form("  <property name=\"backgroundColor\"><color><red>241</red><green>241</"
                "green><blue>241</blue></color></property>\n")
        << root << QByteArray("backgroundColor") << QVariant(QColor(241, 241, 241));
    // Alpha is an attribute of <color>, whereas the three colour parts are elements within it.
    QTest::newRow("color: with alpha")
        << form("  <property name=\"backgroundColor\"><color alpha=\"128\"><red>1</red><green>2</"
                "green><blue>3</blue></color></property>\n")
        << root << QByteArray("backgroundColor") << QVariant(QColor(1, 2, 3, 128));
    // A <cstring> arrives as a QByteArray, unlike a <string>, which arrives as a QString.
    QTest::newRow("cstring: bytes")
        << form(probe("QLabel", "<property name=\"tag\"><cstring>edt_nPswd</cstring></property>"))
        << control << QByteArray("tag") << QVariant(QByteArray("edt_nPswd"));
}

void TestUiForm::values() {
    QFETCH(QByteArray, text);
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    QWidget root;
    build(root, text);
    // The root gets its object name from the description, so this comparison works only after the
    // build. A control is sought among the direct children alone, which is where form() puts
    // probe.
    QObject* target = object == root.objectName()
                          ? static_cast<QObject*>(&root)
                          : root.findChild<QWidget*>(object, Qt::FindDirectChildrenOnly);
    QVERIFY2(target, qPrintable(object));
    // property() reads declared and dynamic properties alike, so one comparison serves both kinds
    // of row.
    QCOMPARE(target->property(property.constData()), expected);
}

// Each row gives the parts inside the window's <font> and the control's <font>, then the family
// and boldness the control must end up with. A part the control does not name has to come from the
// window.
void TestUiForm::fonts_data() {
    QTest::addColumn<QByteArray>("windowFont");
    QTest::addColumn<QByteArray>("controlFont");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::newRow("family and bold from the control's own")
        << QByteArray("<family>Courier</family><bold>false</bold>")
        << QByteArray("<family>Serif</family><bold>true</bold>") << "Serif" << true;
    // The control's font must not count as naming a family just because it has a <font>: if it
    // did, Courier would be lost to the default family.
    QTest::newRow("bold alone: the window's family")
        << QByteArray("<family>Courier</family>") << QByteArray("<bold>true</bold>") << "Courier"
        << true;
    QTest::newRow("family alone: the window's boldness")
        << QByteArray("<family>Courier</family><bold>true</bold>")
        << QByteArray("<family>Serif</family>") << "Serif" << true;
    // An empty <family> counts as one left out, not as a family with an empty name. Neither font
    // mentions bold, so that stays false.
    QTest::newRow("an empty family: the window's")
        << QByteArray("<family>Courier</family>") << QByteArray("<family></family>") << "Courier"
        << false;
    // An explicit false is a choice of its own and must beat the window's true; treating it as
    // "not named" would give a bold control.
    QTest::newRow("bold false over a bold window")
        << QByteArray("<family>Courier</family><bold>true</bold>")
        << QByteArray("<bold>false</bold>") << "Courier" << false;
}

void TestUiForm::fonts() {
    QFETCH(QByteArray, windowFont);
    QFETCH(QByteArray, controlFont);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QWidget root;
    build(root, form("  <property name=\"font\"><font>" + windowFont + "</font></property>\n" +
                     probe("QLabel",
                           "<property name=\"font\"><font>" + controlFont + "</font></property>")));
    auto* control = root.findChild<QLabel*>(QStringLiteral("probe"));
    QVERIFY(control);
    // QFont::family() gives the family asked for, not the one the system found for it, so the test
    // does not need these fonts installed.
    QCOMPARE(control->font().family(), family);
    QCOMPARE(control->font().bold(), bold);
    // What the description does not name comes from the application's font.
    QCOMPARE(control->font().pointSizeF(), QApplication::font().pointSizeF());
}

// Covers nesting: inner must belong to panel and not to the root, and edit must come back to the
// root once panel is closed.
void TestUiForm::controlsTakeTheirClassNameAndParent() {
    QWidget root;
    build(root, form("  <widget class=\"QWidget\" name=\"panel\">\n"
                     "   <widget class=\"QCheckBox\" name=\"inner\"/>\n"
                     "  </widget>\n"
                     "  <widget class=\"QLineEdit\" name=\"edit\"/>\n"));
    QCOMPARE(root.objectName(), QStringLiteral("root"));
    const QObjectList children = root.children();
    // children() lists every direct child object in the order of creation. A size of 2 therefore
    // also shows that inner did not land here and that the build left no helper object behind.
    QCOMPARE(children.size(), 2);
    QCOMPARE(children[0]->objectName(), QStringLiteral("panel"));
    // The meta-object names the exact class. A findChild<QWidget*> would be content with a class
    // derived from it.
    QCOMPARE(children[0]->metaObject()->className(), "QWidget");
    QCOMPARE(children[1]->objectName(), QStringLiteral("edit"));
    QCOMPARE(children[1]->metaObject()->className(), "QLineEdit");
    const QObjectList inside = children[0]->children();
    QCOMPARE(inside.size(), 1);
    QCOMPARE(inside[0]->objectName(), QStringLiteral("inner"));
    QCOMPARE(inside[0]->metaObject()->className(), "QCheckBox");
}

void TestUiForm::rootGeometryGivesOnlyItsSize() {
    QWidget root;
    // The root is moved away first, so that taking <x> and <y> from the description would show:
    // the position would turn from (30, 40) into (5, 6).
    root.move(30, 40);
    build(root, form("  <property name=\"geometry\"><rect><x>5</x><y>6</y><width>300</"
                     "width><height>200</height></rect></property>\n"
                     "  <widget class=\"QLabel\" name=\"probe\"><property name=\"geometry\"><rect>"
                     "<x>5</x><y>6</y><width>30</width><height>20</height></rect></property>"
                     "</widget>\n"));
    QCOMPARE(root.pos(), QPoint(30, 40));
    QCOMPARE(root.size(), QSize(300, 200));
    auto* control = root.findChild<QLabel*>(QStringLiteral("probe"));
    QVERIFY(control);
    // The same <x> and <y> do count for a control, whose place is within its parent.
    QCOMPARE(control->geometry(), QRect(5, 6, 30, 20));
}

void TestUiForm::iconFromItsNormalOffFile() {
    const QString path = QStringLiteral(":/icons/MAINICON.ico");
    QWidget root;
    build(root, form("  <property name=\"windowIcon\"><iconset><normaloff>" + path.toUtf8() +
                     "</normaloff></iconset></property>\n"));
    // QIcon has no comparison of its own, so the sizes found in the file stand for the icon. They
    // are read from the same path without the form reader.
    const QList<QSize> sizes = QIcon(path).availableSizes();
    // If the resource were missing from the test program, both lists would be empty and compare
    // equal; this check keeps that from passing.
    QVERIFY(!sizes.isEmpty());
    QCOMPARE(root.windowIcon().availableSizes(), sizes);
}

// A buddy is written as a name but is a pointer to a widget. When caption is read, edit does not
// exist yet, so the name can be resolved only once the later control has been made.
void TestUiForm::buddyMayNameALaterControl() {
    QWidget root;
    build(root,
          form("  <widget class=\"QLabel\" name=\"caption\"><property name=\"buddy\"><cstring>edit"
               "</cstring></property></widget>\n"
               "  <widget class=\"QLineEdit\" name=\"edit\"/>\n"));
    auto* caption = root.findChild<QLabel*>(QStringLiteral("caption"));
    QVERIFY(caption);
    QCOMPARE(caption->buddy(), root.findChild<QLineEdit*>(QStringLiteral("edit")));
    // Needed beside the comparison above, which would also hold if the label had no buddy and edit
    // were not found, both being null.
    QVERIFY(caption->buddy());
}

void TestUiForm::tabStopsSetTheTabOrder() {
    QWidget root;
    // The order of creation alone would give a, b, c in the focus chain, so c directly after a can
    // only come from the <tabstops>.
    build(root, form("  <widget class=\"QLineEdit\" name=\"a\"/>\n"
                     "  <widget class=\"QLineEdit\" name=\"b\"/>\n"
                     "  <widget class=\"QLineEdit\" name=\"c\"/>\n",
                     " <tabstops>\n  <tabstop>a</tabstop>\n  <tabstop>c</tabstop>\n"
                     "  <tabstop>b</tabstop>\n </tabstops>\n"));
    auto* a = root.findChild<QWidget*>(QStringLiteral("a"));
    auto* b = root.findChild<QWidget*>(QStringLiteral("b"));
    auto* c = root.findChild<QWidget*>(QStringLiteral("c"));
    QVERIFY(a && b && c);
    // Made a, b, c; the tab stops put c between a and b. (The chain is a
    // ring, so an order that only turns it, such as c, a, b, changes nothing.)
    QCOMPARE(a->nextInFocusChain(), c);
    QCOMPARE(c->nextInFocusChain(), b);
}

void TestUiForm::refused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("an element it does not know") << form("  <layout class=\"QVBoxLayout\"/>\n")
                                                 << "line 5: <layout> is not known inside <widget>";
    QTest::newRow("a value type it does not know")
        << form("  <property name=\"minimumDate\"><date><year>2026</year></date></property>\n")
        << "line 5: property minimumDate has a value of type <date>, which is not known";
    QTest::newRow("a control class it does not know, after one it made")
        << form("  <widget class=\"QLabel\" name=\"made\"/>\n"
                "  <widget class=\"QTableView\" name=\"table\"/>\n")
        << "line 6: control table is of class QTableView, which is not known";
    QTest::newRow("an attribute it does not know")
        << form("  <widget class=\"QLabel\" name=\"probe\" native=\"true\"/>\n")
        << "line 5: attribute native of <widget> is not known";
    QTest::newRow("a root of another class")
        << QByteArray("<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n"
                      " <widget class=\"QFrame\" name=\"root\"/>\n</ui>\n")
        << "line 3: the root <widget> is of class QFrame, not QWidget";
    QTest::newRow("a class that is not the root's")
        << QByteArray("<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n"
                      " <class>Form</class>\n <widget class=\"QWidget\" name=\"root\"/>\n</ui>\n")
        << "line 3: <class> names Form, but the root <widget> is of class QWidget";
    QTest::newRow("a root element other than ui")
        << QByteArray("<form/>\n") << "line 1: the root element is <form>, not <ui>";
    // There is no faulty element to point at, so the line is that of the <ui> start tag.
    QTest::newRow("no widget")
        << QByteArray("<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n <class>QWidget</class>\n"
                      "</ui>\n")
        << "line 2: no <widget> inside <ui>";
    QTest::newRow("a second root widget")
        << form("", " <widget class=\"QWidget\" name=\"other\"/>\n")
        << "line 6: a second <widget> inside <ui>";
    QTest::newRow("an enumeration key the property lacks")
        << form("  <property name=\"layoutDirection\"><enum>Qt::Sideways</enum></property>\n")
        << "line 5: Qt::Sideways is not a value of property layoutDirection of root";
    // A number under an unknown name becomes a dynamic property, but an enumeration cannot: the
    // property's own declaration is what gives its keys their values.
    QTest::newRow("an enumeration for a name the class does not declare")
        << form("  <property name=\"direction\"><enum>Qt::LeftToRight</enum></property>\n")
        << "line 5: root has no property direction to take a value of type <enum>";
    QTest::newRow("a set for a property that is no enumeration")
        << form("  <property name=\"windowTitle\"><set>Qt::AlignLeft</set></property>\n")
        << "line 5: property windowTitle of root does not take a value of type <set>";
    // QObject::setProperty reports a value it cannot convert merely by returning false. The reader
    // must turn that into a refusal, while not refusing dynamic properties.
    QTest::newRow("a value the property does not take")
        << form(probe("QCheckBox", "<property name=\"checked\"><rect><x>1</x></rect></property>"))
        << "line 5: property checked of probe does not take a value of type <rect>";
    // The number is refused rather than cut to 1.
    QTest::newRow("a number that is not whole")
        << form(probe("QLineEdit", "<property name=\"maxLength\"><number>1.5</number></property>"))
        << "line 5: <number> holds \"1.5\", which is not a whole number";
    QTest::newRow("a truth that is neither")
        << form(probe("QCheckBox", "<property name=\"checked\"><bool>yes</bool></property>"))
        << "line 5: <bool> holds \"yes\", which is neither true nor false";
    // 256 is the first number past the range. The missing green and blue parts are not what the
    // message is about.
    QTest::newRow("a colour part over 255")
        << form("  <property name=\"backgroundColor\"><color><red>256</red></color></property>\n")
        << "line 5: <red> is not a number from 0 to 255";
    // QIcon raises no error for a file that does not exist, so the reader has to find this out
    // itself.
    QTest::newRow("an icon file that is not there")
        << form("  <property name=\"windowIcon\"><iconset><normaloff>:/icons/none.ico</normaloff>"
                "</iconset></property>\n")
        << "line 5: the icon :/icons/none.ico cannot be read";
    QTest::newRow("a tab stop naming no control")
        << form("  <widget class=\"QLineEdit\" name=\"edit\"/>\n",
                " <tabstops>\n  <tabstop>edit</tabstop>\n  <tabstop>ghost</tabstop>\n"
                " </tabstops>\n")
        << "line 9: tab stop ghost names no control";
    // Buddies are resolved after the controls are made, but the message still names the line where
    // the property stands.
    QTest::newRow("a buddy naming no control")
        << form("  <widget class=\"QLabel\" name=\"caption\"><property name=\"buddy\"><cstring>"
                "ghost</cstring></property></widget>\n")
        << "line 5: buddy ghost of caption names no control";
    QTest::newRow("a control that does not extend its declared base")
        << form("  <widget class=\"QLabel\" name=\"probe\"/>\n",
                " <customwidgets>\n  <customwidget><class>QLabel</class><extends>QLineEdit"
                "</extends></customwidget>\n </customwidgets>\n")
        << "line 8: class QLabel does not extend QLineEdit, as <customwidgets> says";
    QTest::newRow("a resource file")
        << form("", " <resources>\n  <include location=\"icons.qrc\"/>\n </resources>\n")
        << "line 7: <include> is not known inside <resources>";
    QTest::newRow("a connection") << form("", " <connections>\n  <connection/>\n </connections>\n")
                                  << "line 7: <connection> is not known inside <connections>";
    QTest::newRow("a font part it does not know")
        << form("  <property name=\"font\"><font><pointsize>9</pointsize></font></property>\n")
        << "line 5: <pointsize> is not known inside <font>";
    QTest::newRow("a property with two values")
        << form("  <property name=\"windowTitle\"><string>a</string><string>b</string></"
                "property>\n")
        << "line 5: property windowTitle has a second value";
    QTest::newRow("a property with no value") << form("  <property name=\"windowTitle\"/>\n")
                                              << "line 5: property windowTitle has no value";
    // Reading the text and skipping the <b> would lose part of the title without notice, so mixed
    // content is refused.
    QTest::newRow("text holding an element")
        << form("  <property name=\"windowTitle\"><string>a<b>c</b></string></property>\n")
        << "line 5: <string> holds an element where only text belongs";
}

void TestUiForm::refused() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QWidget root;
    QCOMPARE(failure(root, text), Refusal + message);
    // No control it made stays behind.
    QCOMPARE(root.findChildren<QWidget*>(), QList<QWidget*>());
}

// The rows give a line and no message, because the reason is worded by the XML parser and may
// differ between versions of Qt.
void TestUiForm::malformed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("text with no markup") << QByteArray("no markup here") << 1;
    QTest::newRow("a tag closed by another")
        << form("  <widget class=\"QLabel\" name=\"probe\"></label>\n") << 5;
    // XML itself defines just amp, lt, gt, apos and quot; nbsp comes from HTML.
    QTest::newRow("an entity XML does not define")
        << form("  <property name=\"windowTitle\"><string>&nbsp;</string></property>\n") << 5;
    QTest::newRow("text after the root element") << form("") + "<ui/>\n" << 7;
}

void TestUiForm::malformed() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QWidget root;
    const QString message = failure(root, text);
    const QString expected = Refusal + QStringLiteral("line %1: not well-formed XML: ").arg(line);
    QVERIFY2(message.startsWith(expected), qPrintable(message));
    // startsWith would also accept a message that ends after the colon; the longer size shows that
    // a reason follows.
    QVERIFY2(message.size() > expected.size(), "the XML reader's own reason follows");
    QCOMPARE(root.findChildren<QWidget*>(), QList<QWidget*>());
}

// Supplies main() with a QApplication, which must exist before the first widget is made.
QTEST_MAIN(TestUiForm)
#include "tst_uiform.moc"
