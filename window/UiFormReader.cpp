/*
 * Turns a Qt Designer description in XML into controls inside a window that already exists.
 * BuildUiForm works in two passes: Reader parses the device into a Form, a tree of plain structs,
 * and Builder walks that tree, creating the controls through the makers it is given. What needs a
 * live control or a file, such as enum keys, icons, tab stops and buddies, stays text in the Form
 * until Builder resolves it. Both passes stop at the first thing they cannot accept by throwing
 * through refuse(), which is why names and values carry their line numbers along.
 */
#include "window/UiFormReader.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QXmlStreamReader>

#include <initializer_list>
#include <optional>
#include <vector>

#include "rtl/SysUtils.h"

namespace window {

namespace {

// The detail is added after arg() has run, so a %1 in text taken from the description stays as it
// is. Since this never returns, callers need no result to go on with after a refusal.
[[noreturn]] void refuse(qint64 line, const QString& what) {
    throw rtl::Exception(
        (QStringLiteral("The window description cannot be built: line %1: ").arg(line) + what)
            .toStdU16String());
}

// The value types of a <property>, by the element that holds the value.
enum class ValueType { Rect, String, IconSet, Enum, Font, Number, Bool, Color, Set, CString };

struct Property {
    QString name;
    QString typeName; // the value's element, for messages
    ValueType type = ValueType::String;
    // QRect, QString (string, iconset path, enum and set keys), QByteArray
    // (cstring), QFont (only the parts the element names), int, bool, QColor.
    QVariant value;
    // Starts as the line of <property> and moves to that of the value's element in readValue(), so
    // that Builder's messages point at the value.
    qint64 line = 0;
};

// Mirrors the nesting of the <widget> elements. Properties and children keep the document's order,
// which is also the order in which Builder applies and creates them.
struct Widget {
    QString className;
    QString name;
    qint64 line = 0;
    std::vector<Property> properties;
    std::vector<Widget> children;
};

// Names are looked up after parsing, when the reader's position says nothing about them, so the
// line has to be kept here.
struct NameAt {
    QString name;
    qint64 line = 0;
};

struct Form {
    NameAt className;
    // Empty until the first <widget> is read, which lets Read() tell a missing one from a second
    // one.
    std::optional<Widget> root;
    // <customwidget>: the class each control class says it extends.
    QHash<QString, NameAt> extends;
    std::vector<NameAt> tabStops;
};

// The description as data, read to its end before anything is built, so that
// text that cannot be read changes nothing.
class Reader {
public:
    // The device is borrowed, not owned: it must be open for reading and outlive the Reader.
    explicit Reader(QIODevice& device) : xml_(&device) {}

    // Consumes the stream, so a Reader serves for one call.
    Form Read() {
        if (!nextChild()) {
            refuse(line(), QStringLiteral("no element at all"));
        }
        if (xml_.name() != QLatin1String("ui")) {
            refuse(line(), "the root element is <" + xml_.name().toString() + ">, not <ui>");
        }
        allowAttributes({"version"});
        // Kept now because a missing <widget> is noticed only after the reader has moved to the
        // end of the document.
        const qint64 uiLine = line();
        Form form;
        while (nextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("class")) {
                form.className.line = line();
                form.className.name = text();
            } else if (name == QLatin1String("widget")) {
                if (form.root) {
                    refuse(line(), QStringLiteral("a second <widget> inside <ui>"));
                }
                form.root = readWidget();
            } else if (name == QLatin1String("customwidgets")) {
                readCustomWidgets(form);
            } else if (name == QLatin1String("tabstops")) {
                readTabStops(form);
            } else if (name == QLatin1String("resources") || name == QLatin1String("connections")) {
                // The description names no resource file and no connection:
                // the window connects its controls itself.
                allowAttributes({});
                const Inside inside(*this);
                if (nextChild()) {
                    refuseElement();
                }
            } else {
                refuseElement();
            }
        }
        // The loop above stops at </ui>. Reading on finds what would make the document malformed
        // after it, such as a second root element; comments and blanks pass.
        while (!xml_.atEnd()) {
            xml_.readNext();
        }
        if (xml_.hasError()) {
            refuseMalformed();
        }
        if (!form.root) {
            refuse(uiLine, QStringLiteral("no <widget> inside <ui>"));
        }
        return form;
    }

private:
    qint64 line() const { return xml_.lineNumber(); }

    [[noreturn]] void refuseMalformed() {
        refuse(line(), "not well-formed XML: " + xml_.errorString());
    }

    // The current element, unknown inside the one that holds it.
    [[noreturn]] void refuseElement() {
        // parents_ starts with "ui" and each Inside removes only the entry it added, so back() has
        // an entry to give.
        refuse(line(),
               "<" + xml_.name().toString() + "> is not known inside <" + parents_.back() + ">");
    }

    // Moves to the next element inside the current one; false at the current
    // one's end.
    bool nextChild() {
        // False means either the end tag or an error, hence the check below. Whoever gets true
        // must read that element to its end tag, with text() or with a nextChild() loop run until
        // false; otherwise the next call would step into it instead of on to its sibling.
        const bool found = xml_.readNextStartElement();
        if (xml_.hasError()) {
            refuseMalformed();
        }
        return found;
    }

    // The current element's text, which must hold no element.
    QString text() {
        // Copied before reading, since at a nested element the reader no longer stands on this
        // one.
        const QString element = xml_.name().toString();
        const QString value = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // Asked before hasError(), which is true here too and would report well-formed XML as
        // malformed.
        if (xml_.error() == QXmlStreamReader::UnexpectedElementError) {
            refuse(line(), "<" + element + "> holds an element where only text belongs");
        }
        if (xml_.hasError()) {
            refuseMalformed();
        }
        return value;
    }

    int number() {
        const QString element = xml_.name().toString();
        const QString value = text();
        bool ok = false;
        // Reads base 10 within the range of int: empty text, 1.5 and 3000000000 all leave ok
        // false.
        const int result = value.toInt(&ok);
        if (!ok) {
            refuse(line(),
                   "<" + element + "> holds \"" + value + "\", which is not a whole number");
        }
        return result;
    }

    bool truth() {
        const QString element = xml_.name().toString();
        const QString value = text();
        // The comparison is exact, so True and 1 are refused as well.
        if (value != QLatin1String("true") && value != QLatin1String("false")) {
            refuse(line(),
                   "<" + element + "> holds \"" + value + "\", which is neither true nor false");
        }
        return value == QLatin1String("true");
    }

    // Must run while the start tag is current, because attributes() belongs to the current token.
    // With an empty list known stays false, so no attribute is admitted. Only names are checked
    // here, not values.
    void allowAttributes(std::initializer_list<const char*> allowed) {
        for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
            bool known = false;
            for (const char* name : allowed) {
                known = known || attribute.name() == QLatin1String(name);
            }
            if (!known) {
                refuse(line(), "attribute " + attribute.name().toString() + " of <" +
                                   xml_.name().toString() + "> is not known");
            }
        }
    }

    // Keeps the current element's name, for the messages about what it holds,
    // while its contents are read.
    class Inside {
    public:
        // Has to be made on the start tag, before nextChild() moves on. The destructor takes the
        // name off again on each way out of the scope, an exception included.
        explicit Inside(Reader& reader) : reader_(reader) {
            reader_.parents_.push_back(reader_.xml_.name().toString());
        }
        ~Inside() { reader_.parents_.pop_back(); }
        // A copy would take an entry off the stack a second time.
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        Reader& reader_;
    };

    Widget readWidget() {
        Widget widget;
        widget.line = line();
        allowAttributes({"class", "name"});
        widget.className = xml_.attributes().value(QLatin1String("class")).toString();
        widget.name = xml_.attributes().value(QLatin1String("name")).toString();
        // An absent attribute reads as empty text, so this covers a missing class and an empty
        // one. A missing name is let through.
        if (widget.className.isEmpty()) {
            refuse(line(), QStringLiteral("a <widget> without a class"));
        }
        const Inside inside(*this);
        while (nextChild()) {
            if (xml_.name() == QLatin1String("property")) {
                widget.properties.push_back(readProperty());
            } else if (xml_.name() == QLatin1String("widget")) {
                // Each level returns at its own end tag, so this loop goes on with the next
                // sibling of the widget just read.
                widget.children.push_back(readWidget());
            } else {
                refuseElement();
            }
        }
        return widget;
    }

    Property readProperty() {
        Property property;
        property.line = line();
        // Qt Designer marks a property the class does not declare with
        // stdset="0"; it is set as a dynamic property either way.
        allowAttributes({"name", "stdset"});
        property.name = xml_.attributes().value(QLatin1String("name")).toString();
        if (property.name.isEmpty()) {
            refuse(line(), QStringLiteral("a <property> without a name"));
        }
        bool hasValue = false;
        // No Inside is needed here: readValue() refuses an unknown element itself and names the
        // property in the message.
        while (nextChild()) {
            if (hasValue) {
                refuse(line(), "property " + property.name + " has a second value");
            }
            hasValue = true;
            readValue(property);
        }
        if (!hasValue) {
            // The reader stands at the end tag by now, so the line kept at the start is used.
            refuse(property.line, "property " + property.name + " has no value");
        }
        return property;
    }

    void readValue(Property& property) {
        const QString type = xml_.name().toString();
        property.typeName = type;
        property.line = line();
        if (type == QLatin1String("rect")) {
            property.type = ValueType::Rect;
            property.value = readRect();
        } else if (type == QLatin1String("string")) {
            // Translation attributes: the program installs no translations.
            allowAttributes({"notr", "comment", "extracomment"});
            property.type = ValueType::String;
            property.value = text();
        } else if (type == QLatin1String("iconset")) {
            property.type = ValueType::IconSet;
            property.value = readIconSet();
        } else if (type == QLatin1String("enum") || type == QLatin1String("set")) {
            allowAttributes({});
            // The keys stay text because their numbers depend on the class of the control;
            // enumeration() translates them later.
            property.type = type == QLatin1String("enum") ? ValueType::Enum : ValueType::Set;
            property.value = text();
        } else if (type == QLatin1String("cstring")) {
            allowAttributes({});
            property.type = ValueType::CString;
            property.value = text().toUtf8();
        } else if (type == QLatin1String("font")) {
            property.type = ValueType::Font;
            property.value = readFont();
        } else if (type == QLatin1String("number")) {
            allowAttributes({});
            property.type = ValueType::Number;
            property.value = number();
        } else if (type == QLatin1String("bool")) {
            allowAttributes({});
            property.type = ValueType::Bool;
            property.value = truth();
        } else if (type == QLatin1String("color")) {
            property.type = ValueType::Color;
            property.value = readColor();
        } else {
            refuse(line(), "property " + property.name + " has a value of type <" + type +
                               ">, which is not known");
        }
    }

    QRect readRect() {
        allowAttributes({});
        const Inside inside(*this);
        // Parts left out stay 0, and the last of a repeated part counts: x 10 and width 200 alone
        // give QRect(10, 0, 200, 0).
        int x = 0, y = 0, width = 0, height = 0;
        while (nextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("x")) {
                x = number();
            } else if (name == QLatin1String("y")) {
                y = number();
            } else if (name == QLatin1String("width")) {
                width = number();
            } else if (name == QLatin1String("height")) {
                height = number();
            } else {
                refuseElement();
            }
        }
        return QRect(x, y, width, height);
    }

    QString readIconSet() {
        allowAttributes({});
        const qint64 at = line();
        const Inside inside(*this);
        QString path;
        // nextChild() passes over loose text, such as the path that Qt Designer repeats after
        // <normaloff>, so only the element counts.
        while (nextChild()) {
            if (xml_.name() == QLatin1String("normaloff")) {
                path = text();
            } else {
                refuseElement();
            }
        }
        if (path.isEmpty()) {
            refuse(at, QStringLiteral("an <iconset> without <normaloff>"));
        }
        return path;
    }

    // As QFormBuilder reads it: only the parts named are set, so that the
    // rest comes from the parent's font when the control takes it.
    QFont readFont() {
        allowAttributes({});
        const Inside inside(*this);
        QFont font;
        while (nextChild()) {
            if (xml_.name() == QLatin1String("family")) {
                const QString family = text();
                // setFamily() would mark the family as chosen even for empty text, and the
                // parent's family would no longer come through.
                if (!family.isEmpty()) {
                    font.setFamily(family);
                }
            } else if (xml_.name() == QLatin1String("bold")) {
                font.setBold(truth());
            } else {
                refuseElement();
            }
        }
        return font;
    }

    QColor readColor() {
        allowAttributes({"alpha"});
        // Without the attribute the color is opaque. The attribute is read before the loop because
        // it is out of reach once the reader moves on to <red>.
        int alpha = 255;
        if (xml_.attributes().hasAttribute(QLatin1String("alpha"))) {
            bool ok = false;
            alpha = xml_.attributes().value(QLatin1String("alpha")).toInt(&ok);
            if (!ok || alpha < 0 || alpha > 255) {
                refuse(line(),
                       QStringLiteral("the alpha of a <color> is not a number from 0 to 255"));
            }
        }
        const Inside inside(*this);
        int red = 0, green = 0, blue = 0;
        while (nextChild()) {
            const auto name = xml_.name();
            // Points at the variable the element fills, so that one range check serves all three.
            // A part left out stays 0: red 255 alone gives pure red.
            int* part = name == QLatin1String("red")     ? &red
                        : name == QLatin1String("green") ? &green
                        : name == QLatin1String("blue")  ? &blue
                                                         : nullptr;
            if (!part) {
                refuseElement();
            }
            // The name is a view into the reader's own data, which number() moves past, so the
            // message needs a copy made beforehand.
            const QString element = name.toString();
            *part = number();
            if (*part < 0 || *part > 255) {
                refuse(line(), "<" + element + "> is not a number from 0 to 255");
            }
        }
        return QColor(red, green, blue, alpha);
    }

    void readCustomWidgets(Form& form) {
        allowAttributes({});
        const Inside inside(*this);
        while (nextChild()) {
            if (xml_.name() != QLatin1String("customwidget")) {
                refuseElement();
            }
            allowAttributes({});
            const qint64 at = line();
            // Messages name <customwidget> while one entry is read; the outer name is back when
            // this goes out of scope at the end of each turn.
            const Inside entry(*this);
            QString className;
            // The name stays empty without an <extends>, and checkExtends() then has nothing to
            // compare.
            NameAt extends{{}, at};
            while (nextChild()) {
                const auto name = xml_.name();
                if (name == QLatin1String("class")) {
                    className = text();
                } else if (name == QLatin1String("extends")) {
                    extends.name = text();
                } else if (name == QLatin1String("header")) {
                    (void)text(); // for uic; nothing to include at run time
                } else {
                    refuseElement();
                }
            }
            if (className.isEmpty()) {
                refuse(at, QStringLiteral("a <customwidget> without a class"));
            }
            // A second entry for the same class replaces the first.
            form.extends.insert(className, extends);
        }
    }

    void readTabStops(Form& form) {
        allowAttributes({});
        const Inside inside(*this);
        while (nextChild()) {
            if (xml_.name() != QLatin1String("tabstop")) {
                refuseElement();
            }
            allowAttributes({});
            // Taken before text() moves the reader to the end tag.
            const qint64 at = line();
            form.tabStops.push_back({text(), at});
        }
    }

    QXmlStreamReader xml_;
    std::vector<QString> parents_{QStringLiteral("ui")};
};

// Builds a read description into the window, in QUiLoader's order: each
// control with its properties, then the controls inside it; then the tab
// order; then the buddies, which may name any control.
class Builder {
public:
    // Keeps references only, so the window, the makers and the form must outlive the Builder.
    // made_ and buddies_ fill up during Build(), so a Builder serves for one run.
    Builder(QWidget& root, const ControlMakers& makers, const Form& form)
        : root_(root), makers_(makers), form_(form) {}

    void Build() {
        const Widget& top = *form_.root;
        const QString rootClass = QString::fromLatin1(root_.metaObject()->className());
        // The comparison is exact, and className() includes the namespace: a class Main in
        // namespace app is matched by app::Main, not by Main. This and the next two checks come
        // before the first change to the window.
        if (top.className != rootClass) {
            refuse(top.line,
                   "the root <widget> is of class " + top.className + ", not " + rootClass);
        }
        if (!form_.className.name.isEmpty() && form_.className.name != top.className) {
            refuse(form_.className.line, "<class> names " + form_.className.name +
                                             ", but the root <widget> is of class " +
                                             top.className);
        }
        checkExtends(root_, top);
        root_.setObjectName(top.name);
        try {
            applyProperties(root_, top, true);
            for (const Widget& child : top.children) {
                make(child, root_);
            }
            setTabOrder();
            setBuddies();
        } catch (...) {
            // Deleting a control deletes its children too, so made_ needs only those directly
            // inside the root. A control that is already gone reads as null, which delete ignores.
            for (const QPointer<QWidget>& control : made_) {
                delete control.data();
            }
            throw;
        }
    }

private:
    void make(const Widget& description, QWidget& parent) {
        // value() gives an empty maker for a class not in the table, so an unknown class is
        // refused before a control is created for it.
        const MakeControl makeControl = makers_.value(description.className);
        if (!makeControl) {
            refuse(description.line, "control " + description.name + " is of class " +
                                         description.className + ", which is not known");
        }
        QWidget* control = makeControl(&parent);
        // Recorded before the steps below, which may refuse; otherwise a control that fails
        // halfway would stay in the window.
        if (&parent == &root_) {
            made_.emplace_back(control);
        }
        // Named first because the messages of applyProperty() quote objectName(). Tab stops and
        // buddies find the control by this name as well.
        control->setObjectName(description.name);
        checkExtends(*control, description);
        applyProperties(*control, description, false);
        for (const Widget& child : description.children) {
            make(child, *control);
        }
    }

    void checkExtends(const QWidget& control, const Widget& description) const {
        // inherits() climbs the whole chain of base classes, so an entry that says QWidget also
        // holds for a class derived from QLabel. A class without an entry passes.
        const auto entry = form_.extends.constFind(description.className);
        if (entry != form_.extends.constEnd() && !entry->name.isEmpty() &&
            !control.inherits(entry->name.toLatin1().constData())) {
            refuse(entry->line, "class " + description.className + " does not extend " +
                                    entry->name + ", as <customwidgets> says");
        }
    }

    void applyProperties(QWidget& control, const Widget& description, bool isRoot) {
        for (const Property& property : description.properties) {
            applyProperty(control, property, isRoot);
        }
    }

    void applyProperty(QWidget& control, const Property& property, bool isRoot) {
        // The root keeps its place: its geometry gives only its size.
        if (isRoot && property.type == ValueType::Rect &&
            property.name == QLatin1String("geometry")) {
            // A geometry of 10, 20, 300, 200 makes the window 300 by 200 and leaves it where it
            // is.
            control.resize(property.value.toRect().size());
            return;
        }
        // QLabel declares no buddy property; the buddy may come later.
        if (auto* label = qobject_cast<QLabel*>(&control);
            label && property.name == QLatin1String("buddy")) {
            buddies_.push_back({label, {property.value.toString(), property.line}});
            return;
        }
        const QByteArray name = property.name.toUtf8();
        const QMetaObject* meta = control.metaObject();
        const int index = meta->indexOfProperty(name.constData());
        QVariant value = property.value;
        // Done before the test for undeclared names: enumeration() refuses a negative index, since
        // without a declaration there is nothing to translate the keys with. An enum or set
        // therefore never becomes a dynamic property.
        if (property.type == ValueType::Enum || property.type == ValueType::Set) {
            value = enumeration(control, property, index);
        } else if (property.type == ValueType::IconSet) {
            value = icon(property);
        }
        if (index < 0) {
            // A name the class does not declare, such as fontPixelSize, is
            // kept as a dynamic property, as QUiLoader keeps it.
            control.setProperty(name.constData(), value);
            return;
        }
        // write() converts where it can, such as an int to an enum, and returns false for a value
        // that does not fit or a property that cannot be written.
        if (!meta->property(index).write(&control, value)) {
            refuse(property.line, "property " + property.name + " of " + control.objectName() +
                                      " does not take a value of type <" + property.typeName + ">");
        }
    }

    static int enumeration(const QWidget& control, const Property& property, int index) {
        if (index < 0) {
            refuse(property.line, control.objectName() + " has no property " + property.name +
                                      " to take a value of type <" + property.typeName + ">");
        }
        // Invalid when the property's type is not an enum or flag type known to the meta-object
        // system, such as a plain int.
        const QMetaEnum values = control.metaObject()->property(index).enumerator();
        if (!values.isValid()) {
            refuse(property.line, "property " + property.name + " of " + control.objectName() +
                                      " does not take a value of type <" + property.typeName + ">");
        }
        const QByteArray keys = property.value.toString().toUtf8();
        bool ok = false;
        // keyToValue() takes a single key, while keysToValue() splits at | and combines the parts:
        // Qt::AlignRight|Qt::AlignVCenter gives 0x02 | 0x80 = 0x82. Failure is read from ok
        // because the -1 returned with it could also be a real value.
        const int value = property.type == ValueType::Enum ? values.keyToValue(keys, &ok)
                                                           : values.keysToValue(keys, &ok);
        if (!ok) {
            refuse(property.line, property.value.toString() + " is not a value of property " +
                                      property.name + " of " + control.objectName());
        }
        return value;
    }

    static QIcon icon(const Property& property) {
        const QString path = property.value.toString();
        // QIcon takes a file it cannot read without a word.
        if (!QImageReader(path).canRead()) {
            refuse(property.line, "the icon " + path + " cannot be read");
        }
        QIcon icon;
        // The path comes from <normaloff>, hence Normal and Off. QIcon derives the look of the
        // other modes from this one.
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
        return icon;
    }

    void setTabOrder() {
        QWidgetList order;
        for (const NameAt& stop : form_.tabStops) {
            // findChild() searches all levels below the window, so a stop may name a control
            // nested in another. The window itself is not among the results.
            auto* control = root_.findChild<QWidget*>(stop.name);
            if (!control) {
                refuse(stop.line, "tab stop " + stop.name + " names no control");
            }
            order << control;
        }
        // Each call puts the second control right behind the first, so a, b, c are linked as a-b
        // and then b-c. With fewer than two stops nothing is changed.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QWidget::setTabOrder(order[i - 1], order[i]);
        }
    }

    void setBuddies() {
        for (const auto& [label, buddy] : buddies_) {
            // The search starts at the window and not at the label's parent, so the two may sit in
            // different containers.
            auto* control = root_.findChild<QWidget*>(buddy.name);
            if (!control) {
                refuse(buddy.line,
                       "buddy " + buddy.name + " of " + label->objectName() + " names no control");
            }
            label->setBuddy(control);
        }
    }

    QWidget& root_;
    const ControlMakers& makers_;
    const Form& form_;
    // The controls made directly inside the root, which go on a failure.
    std::vector<QPointer<QWidget>> made_;
    std::vector<std::pair<QLabel*, NameAt>> buddies_;
};

} // namespace

void BuildUiForm(QIODevice& description, QWidget& root, const ControlMakers& makers) {
    const Form form = Reader(description).Read();
    // Builder only refers to the form, which lives here until Build() returns. An exception from
    // either pass goes on to the caller.
    Builder(root, makers, form).Build();
}

} // namespace window
