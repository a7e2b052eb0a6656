#include "window/WindowDescription.h"

#include <QFile>

#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "window/UiFormReader.h"

namespace window {

namespace {

template <class Control> QWidget* makeControl(QWidget* parent) {
    return new Control(parent);
}

// The control classes the description may name besides the window's own.
const ControlMakers& controlMakers() {
    static const ControlMakers makers = {
        {QStringLiteral("TLabel"), &makeControl<TLabel>},
        {QStringLiteral("TEdit"), &makeControl<TEdit>},
        {QStringLiteral("TCheckBox"), &makeControl<TCheckBox>},
        {QStringLiteral("TButton"), &makeControl<TButton>},
        {QStringLiteral("TMemo"), &makeControl<TMemo>},
        {QStringLiteral("TListBox"), &makeControl<TListBox>},
    };
    return makers;
}

// Font sizes in the description are pixel sizes, which the description's own
// font element cannot say.
void applyPixelSize(QWidget* widget) {
    const QVariant size = widget->property("fontPixelSize");
    if (size.isValid()) {
        QFont font = widget->font();
        font.setPixelSize(size.toInt());
        widget->setFont(font);
    }
}

} // namespace

void BuildFromDescription(QWidget& root, const QString& path) {
    QFile description(path);
    if (!description.open(QIODevice::ReadOnly)) {
        throw rtl::Exception("The window description " + path.toStdString() + " cannot be read");
    }
    BuildUiForm(description, root, controlMakers());

    applyPixelSize(&root);
    for (QWidget* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        applyPixelSize(child);
    }
}

} // namespace window
