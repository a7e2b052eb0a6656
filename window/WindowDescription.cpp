#include "window/WindowDescription.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QUiLoader>

#include <memory>

#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"

namespace window {

namespace {

// Builds the description into an existing window: the root element is the
// window itself, the rest are our own control classes.
class FormLoader : public QUiLoader {
public:
    explicit FormLoader(QWidget& root) : root_(root) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* widget = nullptr;
        if (className == QLatin1String(root_.metaObject()->className()) && parent == nullptr &&
            !rootTaken_) {
            rootTaken_ = true;
            widget = &root_;
        } else if (className == QLatin1String("TLabel")) {
            widget = new TLabel(parent);
        } else if (className == QLatin1String("TEdit")) {
            widget = new TEdit(parent);
        } else if (className == QLatin1String("TCheckBox")) {
            widget = new TCheckBox(parent);
        } else if (className == QLatin1String("TButton")) {
            widget = new TButton(parent);
        } else if (className == QLatin1String("TMemo")) {
            widget = new TMemo(parent);
        } else if (className == QLatin1String("TListBox")) {
            widget = new TListBox(parent);
        } else {
            return QUiLoader::createWidget(className, parent, name);
        }
        widget->setObjectName(name);
        return widget;
    }

private:
    QWidget& root_;
    bool rootTaken_ = false;
};

// The description holds no designer plugin's widget, but a loader loads every
// installed plugin as it is made (a Quick widget brings in the whole of Qt
// Quick, tens of milliseconds at every start). Made where it finds no plugin
// folder, it loads none; the folders are back before anything else runs.
FormLoader loaderWithoutPlugins(QWidget& root) {
    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    const auto restore =
        qScopeGuard([&pluginFolders] { QCoreApplication::setLibraryPaths(pluginFolders); });
    return FormLoader(root);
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
    FormLoader loader = loaderWithoutPlugins(root);
    // A description whose root element is of another class comes back as a
    // window of its own, which goes when this does.
    std::unique_ptr<QWidget> built(loader.load(&description, nullptr));
    if (built.get() != &root) {
        throw rtl::Exception("The window description cannot be built: " +
                             loader.errorString().toStdString());
    }
    (void)built.release(); // root belongs to whoever made it

    applyPixelSize(&root);
    for (QWidget* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        applyPixelSize(child);
    }
}

} // namespace window
