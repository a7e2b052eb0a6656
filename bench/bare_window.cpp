// The floor of start-up: a bare toolkit window with the same kinds of
// control as the program's (a label, an edit box, a button and a plain
// text edit), shown at once.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BARE WINDOW"));
    window.resize(600, 400);
    auto* label = new QLabel(QStringLiteral("Label"), &window);
    label->move(8, 16);
    auto* edit = new QLineEdit(QStringLiteral("500"), &window);
    edit->setGeometry(472, 72, 57, 22);
    auto* button = new QPushButton(QStringLiteral("Button"), &window);
    button->setGeometry(472, 168, 75, 25);
    auto* text = new QPlainTextEdit(&window);
    text->setGeometry(104, 88, 209, 305);
    window.show();
    return app.exec();
}
