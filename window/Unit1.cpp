#include "window/Unit1.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QUiLoader>

#include <string_view>

#include "bridge/QtText.h"
#include "bridge/Timestamp.h"
#include "controls/ListBox.h"
#include "controls/Memo.h"
#include "controls/StatusMessage.h"
#include "controls/StdCtrls.h"
#include "generator/LetterSource.h"
#include "generator/PasswordBatch.h"
#include "rtl/Clocks.h"
#include "rtl/DateUtils.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"
#include "shell/Application.h"

TForm1_FM* Form1_FM = nullptr;

namespace {

// Builds the description into an existing window: the root element is the
// window itself, the rest are our own control classes.
class FormLoader : public QUiLoader {
public:
    explicit FormLoader(TForm1_FM* form) : form_(form) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* widget = nullptr;
        if (className == QLatin1String("TForm1_FM") && parent == nullptr && !rootTaken_) {
            rootTaken_ = true;
            widget = form_;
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
    TForm1_FM* form_;
    bool rootTaken_ = false;
};

template <class Control> Control* control(TForm1_FM* form, const char* name) {
    auto* found = form->findChild<Control*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!found) {
        throw rtl::Exception("The window description has no control " + std::string(name) +
                             " of the expected kind");
    }
    return found;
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

// The window's accessible children: its controls, then its status message.
QAccessibleInterface* formInterface(const QString&, QObject* object) {
    if (auto* form = qobject_cast<TForm1_FM*>(object)) {
        return new controls::AccessibleStatusOwner(form);
    }
    return nullptr;
}

} // namespace

TForm1_FM::TForm1_FM(const QString& path, QWidget* parent) : QWidget(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(formInterface);
        return true;
    }();
    Q_UNUSED(accessible);
    QFile description(path);
    if (!description.open(QIODevice::ReadOnly)) {
        throw rtl::Exception("The window description " + path.toStdString() + " cannot be read");
    }
    // The description holds no designer plugin's widget, but a loader loads
    // every installed plugin as it is made (a Quick widget brings in the
    // whole of Qt Quick, tens of milliseconds at every start). Made where it
    // finds no plugin folder, it loads none.
    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    FormLoader loader(this);
    QCoreApplication::setLibraryPaths(pluginFolders);
    QWidget* built = loader.load(&description, nullptr);
    if (built != this) {
        delete built;
        throw rtl::Exception("The window description cannot be built: " +
                             loader.errorString().toStdString());
    }

    applyPixelSize(this);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        applyPixelSize(child);
    }

    Label1 = control<TLabel>(this, "Label1");
    Label2 = control<TLabel>(this, "Label2");
    Label3 = control<TLabel>(this, "Label3");
    LBL_START = control<TLabel>(this, "LBL_START");
    LBL_END = control<TLabel>(this, "LBL_END");
    Memo1 = control<TMemo>(this, "Memo1");
    edt_nPswd = control<TEdit>(this, "edt_nPswd");
    edt_nChr = control<TEdit>(this, "edt_nChr");
    chkbox_PSWD = control<TCheckBox>(this, "chkbox_PSWD");
    Button1 = control<TButton>(this, "Button1");
    ListBox1 = control<TListBox>(this, "ListBox1");
    Label4 = control<TLabel>(this, "Label4");
    Label5 = control<TLabel>(this, "Label5");
    Label6 = control<TLabel>(this, "Label6");

    // The window is shown by the application once it is fully built.
    setVisible(false);
    // When a run is over, what the end label says beside its caption (the
    // end time, or the busy text a failed run leaves) is announced as a
    // status message: the focus stays where it was.
    auto* status = new controls::StatusMessage(this);
    status->setObjectName(QStringLiteral("RunStatus"));
    Application->Connect(Button1, &TButton::clicked, this, [this, status] {
        const auto announce = qScopeGuard([this, status] {
            status->Announce(Label3->text() + QLatin1Char(' ') + LBL_END->text());
        });
        Button1Click(Button1);
    });
}

QColor TForm1_FM::backgroundColor() const {
    return palette().color(QPalette::Window);
}

void TForm1_FM::setBackgroundColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

void TForm1_FM::Button1Click(QObject* /*Sender*/) {
    LBL_START->setText(QString());
    LBL_END->setText(QString::fromUtf16(u"處理中......"));
    rtl::Sleep(200);
    const rtl::TDateTime startTime = rtl::Now();
    LBL_START->setText(bridge::TimestampText(startTime));
    Application->ProcessMessages();

    ListBox1->Items().Clear();
    const std::int32_t nPSWD = rtl::StrToInt(bridge::View(edt_nPswd->text()));
    const std::int32_t nChr = rtl::StrToInt(bridge::View(edt_nChr->text()));
    // Counts that would wrap or overrun the limits are refused before the
    // generator is touched.
    gen::CheckCounts(nPSWD, nChr);
    std::int32_t nCC = 0;
    const gen::TByteSet BS = gen::LetterSet;
    if (chkbox_PSWD->isChecked()) {
        rtl::Randomize();
    }
    const std::int32_t requested = gen::RequestedNumber(nPSWD, nChr);
    const std::size_t wanted = requested > 0 ? static_cast<std::size_t>(requested) : 0;
    ListBox1->Items().Append(wanted, 0,
                             [&](char* out) { gen::DrawLetters(out, requested, nCC, BS); });
    {
        // The old lines go and the new ones come in one update of the memo.
        TMemoLines& lines = Memo1->Lines();
        lines.BeginUpdate();
        const auto update = qScopeGuard([&lines] { lines.EndUpdate(); });
        lines.Clear();
        gen::PasswordLineWriter writer(ListBox1->Items().Text(), nPSWD, nChr);
        lines.AddLines(writer.TotalSize(), writer.MaxLineSize(),
                       [&writer](char* out, std::size_t room) { return writer.Write(out, room); });
    }
    rtl::Sleep(500);
    const rtl::TDateTime endTime = rtl::Now();
    LBL_END->setText(bridge::TimestampText(endTime));
    Application->ProcessMessages();
}
