#include "window/Unit1.h"

#include <QScopeGuard>

#include <string_view>

#include "accessibility/StatusMessage.h"
#include "bridge/QtText.h"
#include "bridge/Timestamp.h"
#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "generator/LetterDraw.h"
#include "generator/PasswordBatch.h"
#include "memo/Memo.h"
#include "rtl/Clocks.h"
#include "rtl/DateUtils.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"
#include "shell/Application.h"
#include "window/WindowDescription.h"

TForm1_FM* Form1_FM = nullptr;

TForm1_FM::TForm1_FM(const QString& path, QWidget* parent) : QWidget(parent) {
    // When a run is over, what the end label says beside its caption (the
    // end time, or the busy text a failed run leaves) is announced as a
    // status message: the focus stays where it was. Made before the controls,
    // so that the window's accessible children include it from the start.
    auto* status = new accessibility::StatusMessage(this);
    status->setObjectName(QStringLiteral("RunStatus"));
    window::BuildFromDescription(*this, path);

    Label1 = window::DescribedControl<TLabel>(*this, "Label1");
    Label2 = window::DescribedControl<TLabel>(*this, "Label2");
    Label3 = window::DescribedControl<TLabel>(*this, "Label3");
    LBL_START = window::DescribedControl<TLabel>(*this, "LBL_START");
    LBL_END = window::DescribedControl<TLabel>(*this, "LBL_END");
    Memo1 = window::DescribedControl<TMemo>(*this, "Memo1");
    edt_nPswd = window::DescribedControl<TEdit>(*this, "edt_nPswd");
    edt_nChr = window::DescribedControl<TEdit>(*this, "edt_nChr");
    chkbox_PSWD = window::DescribedControl<TCheckBox>(*this, "chkbox_PSWD");
    Button1 = window::DescribedControl<TButton>(*this, "Button1");
    ListBox1 = window::DescribedControl<TListBox>(*this, "ListBox1");
    Label4 = window::DescribedControl<TLabel>(*this, "Label4");
    Label5 = window::DescribedControl<TLabel>(*this, "Label5");
    Label6 = window::DescribedControl<TLabel>(*this, "Label6");

    // The window is shown by the application once it is fully built.
    setVisible(false);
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
    generator::CheckCounts(nPSWD, nChr);
    std::int32_t nCC = 0;
    const generator::TByteSet BS = generator::LetterSet;
    if (chkbox_PSWD->isChecked()) {
        rtl::Randomize();
    }
    const std::int32_t requested = generator::RequestedNumber(nPSWD, nChr);
    const std::size_t wanted = requested > 0 ? static_cast<std::size_t>(requested) : 0;
    ListBox1->Items().Append(wanted, 0,
                             [&](char* out) { generator::DrawLetters(out, requested, nCC, BS); });
    {
        // The old lines go and the new ones come in one update of the memo.
        memo::Lines& lines = Memo1->Lines();
        lines.BeginUpdate();
        const auto update = qScopeGuard([&lines] { lines.EndUpdate(); });
        lines.Clear();
        generator::PasswordLineWriter writer(ListBox1->Items().Text(), nPSWD, nChr);
        lines.AddLines(writer.TotalSize(), writer.MaxLineSize(),
                       [&writer](char* out, std::size_t room) { return writer.Write(out, room); });
    }
    rtl::Sleep(500);
    const rtl::TDateTime endTime = rtl::Now();
    LBL_END->setText(bridge::TimestampText(endTime));
    Application->ProcessMessages();
}
