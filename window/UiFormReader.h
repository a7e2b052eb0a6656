#pragma once
// Reads a window description in Qt Designer's .ui format with
// QXmlStreamReader and builds it into an existing window, as QUiLoader did:
// the elements and value types the program's own description uses, and a
// clear refusal, naming the line, of anything else.

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QWidget>

namespace window {

// Makes a new control of one class inside parent, which owns it.
using MakeControl = QWidget* (*)(QWidget* parent);

// The control classes a description may name, by class name.
using ControlMakers = QHash<QString, MakeControl>;

// Builds the description read from description into root, whose class must be
// that of the description's root <widget>; every other <widget> is made by
// makers under its parent <widget>, named by its name attribute. Properties
// are set through the Qt property system, as QUiLoader sets them: the root's
// geometry sets only its size; a font sets only the parts it names; a
// property the object does not declare is set as a dynamic property; a
// label's buddy names another control; tab stops set the tab order in their
// order. Raises an rtl::Exception, beginning "The window description cannot
// be built: " and naming the line, for text that is not well-formed XML, an
// element, attribute, value type or control class it does not know, or a
// value the control does not take; the controls it made are gone by then.
void BuildUiForm(QIODevice& description, QWidget& root, const ControlMakers& makers);

} // namespace window
