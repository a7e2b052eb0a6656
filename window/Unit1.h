#pragma once
// The main window: its fourteen controls, built from the window description,
// and the generate command.

#include <QColor>
#include <QWidget>

class TLabel;
class TMemo;
class TEdit;
class TCheckBox;
class TButton;
class TListBox;

class TForm1_FM : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    // The window's own description, a resource of the program.
    static inline const QString StoredDescription = QStringLiteral(":/forms/Unit1.ui");

    // Built, hidden, from the description at path.
    explicit TForm1_FM(const QString& path = StoredDescription, QWidget* parent = nullptr);

    // The controls, in creation and drawing order.
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* LBL_START = nullptr;
    TLabel* LBL_END = nullptr;
    TMemo* Memo1 = nullptr;
    TEdit* edt_nPswd = nullptr;
    TEdit* edt_nChr = nullptr;
    TCheckBox* chkbox_PSWD = nullptr;
    TButton* Button1 = nullptr;
    TListBox* ListBox1 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;

    // One whole run: timestamps, counts, letters, password lines.
    void Button1Click(QObject* Sender);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
};

// The one main window; null until the application creates it.
extern TForm1_FM* Form1_FM;
